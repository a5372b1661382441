// The ALSA sequencer's events as Tavik's ports receive them. The sequencer itself needs /dev/snd,
// which the build machines lack; the events here are made with alsa-lib's own setters, so the
// fields are where a sending client puts them.
#include "midi/backend/alsa_seq_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One result of a decode: a message, or "gone" for a source that went away.
struct Out {
  bool gone = false;
  SeqSource source;
  Bytes bytes;
  bool operator==(const Out&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Out& o) {
  os << (o.gone ? "gone " : "") << o.source.client << ':' << o.source.port;
  for (auto b : o.bytes) os << ' ' << std::hex << int(b) << std::dec;
  return os;
}

Out Msg(Bytes b, SeqSource s = {20, 0}) { return {false, s, std::move(b)}; }
Out Gone(SeqSource s) { return {true, s, {}}; }

std::vector<Out> Decode(AlsaSeqDecoder& d, const snd_seq_event_t& ev) {
  std::vector<Out> out;
  d.Decode(ev, [&](const SeqDecoded& r) {
    out.push_back({r.kind == SeqDecoded::Kind::kSourceGone, r.source,
                   r.data ? Bytes(r.data, r.data + r.length) : Bytes{}});
  });
  return out;
}

snd_seq_event_t From(SeqSource s) {
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  ev.source.client = static_cast<unsigned char>(s.client);
  ev.source.port = static_cast<unsigned char>(s.port);
  ev.dest = {128, 0};  // Tavik's port
  return ev;
}

using Maker = snd_seq_event_t (*)();

struct ShortCase {
  const char* name;
  Maker make;
  std::vector<Bytes> expected;
};

// clang-format off
const ShortCase kShortCases[] = {
  {"note on", [] { auto e = From({20, 0}); snd_seq_ev_set_noteon(&e, 0, 60, 100); return e; },
   {{0x90, 60, 100}}},
  {"note on with velocity 0 stays a note-on",
   [] { auto e = From({20, 0}); snd_seq_ev_set_noteon(&e, 9, 36, 0); return e; }, {{0x99, 36, 0}}},
  {"note off keeps its velocity",
   [] { auto e = From({20, 0}); snd_seq_ev_set_noteoff(&e, 15, 127, 64); return e; },
   {{0x8F, 127, 64}}},
  {"key pressure", [] { auto e = From({20, 0}); snd_seq_ev_set_keypress(&e, 2, 64, 80); return e; },
   {{0xA2, 64, 80}}},
  {"controller", [] { auto e = From({20, 0}); snd_seq_ev_set_controller(&e, 1, 7, 100); return e; },
   {{0xB1, 7, 100}}},
  {"controller value above 127 is held at 127",
   [] { auto e = From({20, 0}); snd_seq_ev_set_controller(&e, 1, 10, 300); return e; },
   {{0xB1, 10, 127}}},
  {"controller number above 127 is dropped, not taken as another",
   [] { auto e = From({20, 0}); snd_seq_ev_set_controller(&e, 0, 128 + 7, 5); return e; }, {}},
  {"program change", [] { auto e = From({20, 0}); snd_seq_ev_set_pgmchange(&e, 3, 5); return e; },
   {{0xC3, 5}}},
  {"channel pressure", [] { auto e = From({20, 0}); snd_seq_ev_set_chanpress(&e, 4, 127); return e; },
   {{0xD4, 127}}},
  // Pitch bend: signed around 0, 14 bits around 8192 on the wire (LSB first).
  {"pitch bend centre", [] { auto e = From({20, 0}); snd_seq_ev_set_pitchbend(&e, 0, 0); return e; },
   {{0xE0, 0x00, 0x40}}},
  {"pitch bend lowest", [] { auto e = From({20, 0}); snd_seq_ev_set_pitchbend(&e, 0, -8192); return e; },
   {{0xE0, 0x00, 0x00}}},
  {"pitch bend highest", [] { auto e = From({20, 0}); snd_seq_ev_set_pitchbend(&e, 5, 8191); return e; },
   {{0xE5, 0x7F, 0x7F}}},
  {"pitch bend just below centre",
   [] { auto e = From({20, 0}); snd_seq_ev_set_pitchbend(&e, 0, -1); return e; }, {{0xE0, 0x7F, 0x3F}}},
  {"pitch bend LSB and MSB",
   [] { auto e = From({20, 0}); snd_seq_ev_set_pitchbend(&e, 0, 0x1234 - 8192); return e; },
   {{0xE0, 0x34, 0x24}}},
  {"pitch bend beyond the range is held, not wrapped",
   [] { auto e = From({20, 0}); snd_seq_ev_set_pitchbend(&e, 0, 20000); return e; }, {{0xE0, 0x7F, 0x7F}}},
  {"pitch bend below the range is held, not wrapped",
   [] { auto e = From({20, 0}); snd_seq_ev_set_pitchbend(&e, 0, -20000); return e; }, {{0xE0, 0, 0}}},
  // Combined events: the controllers a keyboard would send, in its order.
  {"RPN", [] { auto e = From({20, 0}); e.type = SND_SEQ_EVENT_REGPARAM;
               e.data.control = {0, {}, 0, 12 << 7}; return e; },
   {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 12}, {0xB0, 38, 0}}},
  {"NRPN", [] { auto e = From({20, 0}); e.type = SND_SEQ_EVENT_NONREGPARAM;
                e.data.control = {9, {}, (0x18 << 7) | 36, (0x40 << 7) | 3}; return e; },
   {{0xB9, 99, 0x18}, {0xB9, 98, 36}, {0xB9, 6, 0x40}, {0xB9, 38, 3}}},
  {"14-bit controller", [] { auto e = From({20, 0}); e.type = SND_SEQ_EVENT_CONTROL14;
                             e.data.control = {0, {}, 1, 0x1234}; return e; },
   {{0xB0, 1, 0x24}, {0xB0, 33, 0x34}}},
  {"real time", [] { auto e = From({20, 0}); e.type = SND_SEQ_EVENT_CLOCK; return e; }, {{0xF8}}},
  {"song position", [] { auto e = From({20, 0}); e.type = SND_SEQ_EVENT_SONGPOS;
                         e.data.control.value = 0x1234; return e; },
   {{0xF2, 0x34, 0x24}}},
  // Events with no MIDI of their own.
  {"scheduled note (queue only)",
   [] { auto e = From({20, 0}); snd_seq_ev_set_note(&e, 0, 60, 100, 10); return e; }, {}},
  {"port subscribed", [] { auto e = From({0, 1}); e.type = SND_SEQ_EVENT_PORT_SUBSCRIBED; return e; },
   {}},
};
// clang-format on

TEST(AlsaSeqDecoder, ShortEventsBecomeWholeMessagesFromTheirSource) {
  for (const auto& c : kShortCases) {
    SCOPED_TRACE(c.name);
    AlsaSeqDecoder d;
    std::vector<Out> expected;
    for (const auto& b : c.expected) expected.push_back(Msg(b));
    EXPECT_EQ(Decode(d, c.make()), expected);
  }
  // Each message names its own source (client:port), which notes are later released by.
  AlsaSeqDecoder d;
  auto e = From({129, 3});
  snd_seq_ev_set_noteon(&e, 0, 60, 1);
  EXPECT_EQ(Decode(d, e), std::vector<Out>{Msg({0x90, 60, 1}, {129, 3})});
}

TEST(AlsaSeqDecoder, SourceThatGoesAwayIsReported) {
  struct Case {
    const char* name;
    int type;
    SeqSource expected;
  };
  for (const Case& c : {Case{"unsubscribed", SND_SEQ_EVENT_PORT_UNSUBSCRIBED, {20, 1}},
                        Case{"port exit", SND_SEQ_EVENT_PORT_EXIT, {20, 1}},
                        Case{"client exit", SND_SEQ_EVENT_CLIENT_EXIT, {20, -1}}}) {
    SCOPED_TRACE(c.name);
    AlsaSeqDecoder d;
    // The sequencer sends these from its own announce port; the source is in the data.
    auto e = From({SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE});
    e.type = static_cast<snd_seq_event_type_t>(c.type);
    if (c.type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED)
      e.data.connect = {{20, 1}, {128, 0}};
    else
      e.data.addr = {20, 1};
    EXPECT_EQ(Decode(d, e), std::vector<Out>{Gone(c.expected)});
  }
}

// The tags the engine keeps per note: one per client and port, never 0 (no sender); a source that
// goes away covers its own port, or with port -1 every port of its client and nothing else.
TEST(AlsaSeqDecoder, SourceTagsAndWhatAGoneSourceCovers) {
  const SeqSource sources[] = {{0, 0}, {20, 0}, {20, 1}, {21, 0}, {191, 254}, {128, 255}};
  for (const auto& a : sources) {
    EXPECT_NE(SeqSourceTag(a), 0) << a.client << ':' << a.port;
    for (const auto& b : sources) {
      SCOPED_TRACE(std::to_string(a.client) + ":" + std::to_string(a.port) + " gone, " +
                   std::to_string(b.client) + ":" + std::to_string(b.port) + " held");
      EXPECT_EQ(SeqSourceTag(a) == SeqSourceTag(b), a == b);
      for (const SeqSource gone : {a, SeqSource{a.client, -1}}) {
        const SeqTagMatch m = SeqGoneMatch(gone);
        const bool covered = b.client == a.client && (gone.port < 0 || b.port == a.port);
        EXPECT_EQ((SeqSourceTag(b) & m.mask) == m.match, covered) << "port " << gone.port;
      }
    }
  }
}

// A sequence of SysEx pieces (and other events) from sources, and the messages they give.
struct Step {
  SeqSource source;
  Bytes sysex;     // a SND_SEQ_EVENT_SYSEX piece, unless...
  int other = -1;  // ...another event: SND_SEQ_EVENT_NOTEON, or a source-gone type
};

std::vector<Out> Feed(AlsaSeqDecoder& d, const std::vector<Step>& steps) {
  std::vector<Out> out;
  for (const Step& s : steps) {
    auto e = From(s.source);
    if (s.other == SND_SEQ_EVENT_NOTEON) {
      snd_seq_ev_set_noteon(&e, 0, 60, 100);
    } else if (s.other >= 0) {
      e = From({SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE});
      e.type = static_cast<snd_seq_event_type_t>(s.other);
      e.data.connect = {
          {static_cast<unsigned char>(s.source.client), static_cast<unsigned char>(s.source.port)},
          {128, 0}};
      if (s.other != SND_SEQ_EVENT_PORT_UNSUBSCRIBED)
        e.data.addr = {static_cast<unsigned char>(s.source.client),
                       static_cast<unsigned char>(s.source.port)};
    } else {
      snd_seq_ev_set_sysex(&e, s.sysex.size(), const_cast<std::uint8_t*>(s.sysex.data()));
    }
    for (auto& o : Decode(d, e)) out.push_back(std::move(o));
  }
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(AlsaSeqDecoder, SysExPiecesAreAssembledPerSource) {
  const SeqSource a{20, 0}, b{21, 0};
  const Bytes gsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const Bytes noteOn = {0x90, 60, 100};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Out> expected;
  };
  const Case cases[] = {
      {"whole in one piece", {{a, gsReset}}, {Msg(gsReset, a)}},
      {"in three pieces",
       {{a, {0xF0, 0x41, 0x10}}, {a, {0x42, 0x12, 0x40, 0x00}}, {a, {0x7F, 0x00, 0x41, 0xF7}}},
       {Msg(gsReset, a)}},
      {"two messages in one piece",
       {{a, {0xF0, 1, 0xF7, 0xF0, 2, 0xF7}}},
       {Msg({0xF0, 1, 0xF7}, a), Msg({0xF0, 2, 0xF7}, a)}},
      {"real-time byte inside comes out on its own",
       {{a, {0xF0, 1, 0xF8}}, {a, {2, 0xF7}}},
       {Msg({0xF8}, a), Msg({0xF0, 1, 2, 0xF7}, a)}},
      {"continuation without a start", {{a, {1, 2, 0xF7}}, {a, {0xF7}}}, {}},
      {"unfinished, then a new one",
       {{a, {0xF0, 1, 2}}, {a, {0xF0, 3, 0xF7}}},
       {Msg({0xF0, 3, 0xF7}, a)}},
      {"a status byte inside gives the message up", {{a, {0xF0, 1, 0x90, 2, 0xF7}}}, {}},
      {"a channel message from the same source gives it up",
       {{a, {0xF0, 1}}, {a, {}, SND_SEQ_EVENT_NOTEON}, {a, {2, 0xF7}}},
       {Msg(noteOn, a)}},
      {"another source's messages pass without breaking it",
       {{a, {0xF0, 1}}, {b, {}, SND_SEQ_EVENT_NOTEON}, {b, {0x55, 0xF7}}, {a, {2, 0xF7}}},
       {Msg(noteOn, b), Msg({0xF0, 1, 2, 0xF7}, a)}},
      {"source unsubscribed halfway",
       {{a, {0xF0, 1}}, {a, {}, SND_SEQ_EVENT_PORT_UNSUBSCRIBED}, {a, {2, 0xF7}}},
       {Gone(a)}},
      {"client exit covers its every port",
       {{a, {0xF0, 1}}, {{20, -1}, {}, SND_SEQ_EVENT_CLIENT_EXIT}, {a, {2, 0xF7}}},
       {Gone({20, -1})}},
      {"another port of the client going away does not",
       {{a, {0xF0, 1}}, {{20, 1}, {}, SND_SEQ_EVENT_PORT_EXIT}, {a, {2, 0xF7}}},
       {Gone({20, 1}), Msg({0xF0, 1, 2, 0xF7}, a)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlsaSeqDecoder d;
    EXPECT_EQ(Feed(d, c.steps), c.expected);
  }
}

TEST(AlsaSeqDecoder, LongSysExInKernelSizedPieces) {
  // A bulk dump split as the sequencer splits raw MIDI: 256-byte pieces, the last one shorter.
  auto message = [](std::size_t data) {
    Bytes m{0xF0};
    for (std::size_t i = 0; i < data; ++i) m.push_back(static_cast<std::uint8_t>(i % 0x7F));
    m.push_back(0xF7);
    return m;
  };
  auto pieces = [](const Bytes& m) {
    std::vector<Step> steps;
    for (std::size_t at = 0; at < m.size(); at += 256)
      steps.push_back({{20, 0}, Bytes(m.begin() + at, m.begin() + std::min(m.size(), at + 256))});
    return steps;
  };
  AlsaSeqDecoder d;
  // Up to the port's buffer length the message comes whole.
  const Bytes fits = message(AlsaSeqDecoder::kMaxSysExData - 1);
  EXPECT_EQ(Feed(d, pieces(fits)), std::vector<Out>{Msg(fits)});

  // A longer one is cut there and still ended, so the port ends it, and nothing is written past
  // the decoder's buffer (the sanitizer runs see to that).
  const Bytes big = message(3 * AlsaSeqDecoder::kMaxSysExData);
  const auto out = Feed(d, pieces(big));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].bytes.size(), AlsaSeqDecoder::kMaxSysExData + 1);
  const Bytes expected =
      Concat({Bytes(big.begin(), big.begin() + AlsaSeqDecoder::kMaxSysExData), Bytes{0xF7}});
  EXPECT_EQ(out[0].bytes, expected);

  // The decoder goes on as before: a short message and a small SysEx.
  EXPECT_EQ(Feed(d, {{{20, 0}, {}, SND_SEQ_EVENT_NOTEON}, {{20, 0}, {0xF0, 7, 0xF7}}}),
            (std::vector<Out>{Msg({0x90, 60, 100}), Msg({0xF0, 7, 0xF7})}));
}

TEST(AlsaSeqDecoder, SysExEventWithoutItsDataIsIgnored) {
  AlsaSeqDecoder d;
  auto fixedLength = From({20, 0});
  fixedLength.type = SND_SEQ_EVENT_SYSEX;  // not marked variable: ext holds no real pointer
  fixedLength.data.ext.len = 100000;
  fixedLength.data.ext.ptr = reinterpret_cast<void*>(0x10);
  EXPECT_TRUE(Decode(d, fixedLength).empty());

  auto noData = From({20, 0});
  snd_seq_ev_set_sysex(&noData, 5, nullptr);
  EXPECT_TRUE(Decode(d, noData).empty());

  const std::uint8_t empty[1] = {0};
  auto zero = From({20, 0});
  snd_seq_ev_set_sysex(&zero, 0, const_cast<std::uint8_t*>(empty));
  EXPECT_TRUE(Decode(d, zero).empty());
}

}  // namespace
}  // namespace tavik
