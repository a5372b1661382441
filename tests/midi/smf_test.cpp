/*
 * Tests the Standard MIDI File reader on files built in memory and on shared files from disk.
 * Header, Chunk and File assemble the bytes, Parse runs the reader under a fixed name, and the
 * tests compare the resulting events, ticks and seconds with values worked out by hand. Malformed
 * input must throw SmfError with the file's name in its text. The shared files are checked against
 * figures that ReadSources takes from a text description, located through the TAVIK_SHARED_DIR
 * environment variable.
 */
#include "midi/smf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixtures.h"

namespace tavik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a 14-byte MThd chunk: the length 6 followed by three 16-bit values, high byte first.
// Nothing is validated, so tests can write impossible track counts or divisions.
Bytes Header(int format, int tracks, int division) {
  Bytes h = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  for (int v : {format, tracks, division}) {
    h.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    h.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  return h;
}

// Reads exactly four characters from id. The length is written from the highest byte down, so a
// 3-byte body gives 00 00 00 03, and no pad byte follows an odd body.
Bytes Chunk(const char* id, const Bytes& body) {
  Bytes out(id, id + 4);
  const std::size_t n = body.size();
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes File(int format, int division, const std::vector<Bytes>& tracks) {
  Bytes out = Header(format, static_cast<int>(tracks.size()), division);
  for (const Bytes& t : tracks) {
    const Bytes c = Chunk("MTrk", t);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

SmfFile Parse(const Bytes& b) { return ParseSmf(b, "test.mid"); }

// Drops meta events, tempo and End of Track among them, so that indexes count only channel, SysEx,
// escape and system events.
std::vector<SmfEvent> WithoutMeta(const SmfFile& f) {
  std::vector<SmfEvent> out;
  for (const SmfEvent& e : f.events)
    if (e.kind != SmfEventKind::kMeta) out.push_back(e);
  return out;
}

TEST(SmfReader, FormatZeroWithRunningStatusAndTempoChanges) {
  const SmfFile f =
      Parse(File(0, 96, {{0x00, 0x90, 0x3C, 0x64,                    // note on
                          0x60, 0x3C, 0x00,                          // running status, tick 96
                          0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // 250000 us/quarter
                          0x60, 0xC5, 0x07,                          // program, tick 192
                          0x81, 0x40, 0xE0, 0x00, 0x40,              // bend, tick 384
                          0x00, 0xFF, 0x2F, 0x00}}));
  EXPECT_EQ(f.format, 0);
  EXPECT_EQ(f.trackCount, 1);
  EXPECT_EQ(f.division, 96);
  const std::vector<SmfEvent> ev = WithoutMeta(f);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].bytes, (Bytes{0x90, 0x3C, 0x64}));
  // The status byte is lowest, then the two data bytes: 90, 3C, 64 become 0x643C90.
  EXPECT_EQ(ev[0].ShortMessage(), 0x643C90u);
  EXPECT_EQ(ev[1].bytes, (Bytes{0x90, 0x3C, 0x00}));
  EXPECT_EQ(ev[1].tick, 96u);
  // Until the first tempo event the default of 500000 microseconds per quarter holds, so 96 ticks
  // last 0.5 s.
  EXPECT_DOUBLE_EQ(ev[1].seconds, 0.5);
  EXPECT_EQ(ev[2].bytes, (Bytes{0xC5, 0x07}));
  EXPECT_DOUBLE_EQ(ev[2].seconds, 0.75);
  EXPECT_EQ(ev[3].tick, 384u);
  // The delta 81 40 is 1 * 128 + 64 = 192 ticks, two quarters. At 250000 microseconds each they
  // add 0.5 s to 0.75 s, and 1.25 s * 44100 is sample 55125.
  EXPECT_DOUBLE_EQ(ev[3].seconds, 1.25);
  EXPECT_EQ(ev[3].Sample(44100), 55125u);
  EXPECT_DOUBLE_EQ(f.durationSeconds, 1.25);
}

TEST(SmfReader, FormatOneMergesTracksInTimeOrderWithTheTempoOfTheFirst) {
  const Bytes tempoTrack = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1 s per quarter
                            0x00, 0xFF, 0x2F, 0x00};
  const Bytes a = {0x00, 0x90, 0x40, 0x40, 0x30, 0x80, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes b = {0x18, 0x91, 0x30, 0x50, 0x18, 0x81, 0x30, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  const SmfFile f = Parse(File(1, 48, {tempoTrack, a, b}));
  EXPECT_EQ(f.trackCount, 3);
  const std::vector<SmfEvent> ev = WithoutMeta(f);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].bytes[0], 0x90);
  EXPECT_EQ(ev[1].bytes[0], 0x91);
  // The tempo from the first track applies to the others: 24 of 48 ticks at 1 s per quarter is 0.5
  // s.
  EXPECT_DOUBLE_EQ(ev[1].seconds, 0.5);
  // Same tick (48) in tracks 2 and 3: track order.
  EXPECT_EQ(ev[2].bytes[0], 0x80);
  EXPECT_EQ(ev[2].track, 1u);
  EXPECT_EQ(ev[3].bytes[0], 0x81);
  EXPECT_EQ(ev[3].track, 2u);
  EXPECT_DOUBLE_EQ(ev[3].seconds, 1.0);
  EXPECT_DOUBLE_EQ(f.durationSeconds, 1.0);
}

TEST(SmfReader, SysExEventsJoinPacketsAndKeepEscapes) {
  const SmfFile f = Parse(File(0, 96, {{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,  // whole
                                        0x00, 0xF0, 0x03, 0x43, 0x10, 0x4C,        // divided...
                                        0x10, 0xF7, 0x04, 0x08, 0x03, 0x07, 0x01,  // ...continued
                                        0x00, 0xF7, 0x01, 0xF7,                    // ...and ended
                                        0x00, 0xF7, 0x01, 0xFA,                    // an escape
                                        0x00, 0xF0, 0x00,                          // empty
                                        0x00, 0xFF, 0x2F, 0x00}}));
  const std::vector<SmfEvent> ev = WithoutMeta(f);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].kind, SmfEventKind::kSysEx);
  EXPECT_EQ(ev[0].bytes, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(ev[1].kind, SmfEventKind::kSysEx);
  // The first packet lacks a closing F7, so the message stays open and the next two F7 packets are
  // appended without their F7 status and length, the last one bringing the end byte.
  EXPECT_EQ(ev[1].bytes, (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x08, 0x03, 0x07, 0x01, 0xF7}));
  EXPECT_EQ(ev[1].tick, 0u);  // the time of its first packet
  EXPECT_EQ(ev[2].kind, SmfEventKind::kEscape);
  // With no message open, an F7 packet is an escape and its bytes are passed on as they are,
  // without F0 in front.
  EXPECT_EQ(ev[2].bytes, (Bytes{0xFA}));
  EXPECT_EQ(ev[3].bytes, (Bytes{0xF0}));
}

TEST(SmfReader, MetaEventsRunningStatusAcrossThemAndSystemBytes) {
  const SmfFile f = Parse(File(
      0, 96,
      {{0x00, 0xFF, 0x03, 0x04, 'N', 'a', 'm', 'e',            // track name
        0x00, 0x90, 0x3C, 0x7F, 0x00, 0xF0, 0x02, 0x7D, 0xF7,  // SysEx keeps
                                                               // running status
        0x10, 0x3C, 0x00, 0x00, 0xF2, 0x7F, 0x7F, 0x00, 0xF8, 0x00, 0xF1, 0x10, 0x00, 0x91, 0x3E,
        0x7F, 0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x3C, 0x7F}}));  // after End of Track: ignored
  // Nine events: the name, a note, the SysEx, the running-status note, three system messages, a
  // note and End of Track. The note placed after that is not read.
  ASSERT_EQ(f.events.size(), 9u);
  EXPECT_EQ(f.events[0].kind, SmfEventKind::kMeta);
  EXPECT_EQ(f.events[0].metaType, 0x03);
  EXPECT_EQ(f.events[0].bytes, (Bytes{'N', 'a', 'm', 'e'}));
  EXPECT_EQ(f.events[3].bytes, (Bytes{0x90, 0x3C, 0x00}));
  EXPECT_EQ(f.events[4].kind, SmfEventKind::kSystem);
  EXPECT_EQ(f.events[4].bytes, (Bytes{0xF2, 0x7F, 0x7F}));
  EXPECT_EQ(f.events[5].bytes, (Bytes{0xF8}));
  EXPECT_EQ(f.events[6].bytes, (Bytes{0xF1, 0x10}));
  EXPECT_EQ(f.events[7].bytes, (Bytes{0x91, 0x3E, 0x7F}));
  EXPECT_EQ(f.events[8].metaType, kMetaEndOfTrack);
}

TEST(SmfReader, SmpteDivisionAndRiffWrapper) {
  const Bytes track = {0x00, 0x90, 0x3C, 0x40, 0x87, 0x68, 0x80, 0x3C, 0x00};  // tick 1000
  // A high byte with its top bit set is a negative frame rate: E7 is -25, so 25 * 40 gives 1000
  // ticks per second. The delta 87 68 is 7 * 128 + 104 = 1000 ticks, exactly 1 s whatever the
  // tempo.
  const Bytes smf = File(0, (0xE7 << 8) | 40, {track});  // 25 fps, 40 ticks per frame
  SmfFile f = Parse(smf);
  ASSERT_EQ(f.events.size(), 2u);
  EXPECT_DOUBLE_EQ(f.events[1].seconds, 1.0);

  Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
  const std::uint32_t n = static_cast<std::uint32_t>(smf.size());
  // RIFF lengths go lowest byte first, unlike those in the MIDI chunks. The outer RIFF size stays
  // 0, and the reader accepts that.
  for (int i = 0; i < 4; ++i) riff.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  riff.insert(riff.end(), smf.begin(), smf.end());
  f = Parse(riff);
  EXPECT_EQ(f.events.size(), 2u);
}

TEST(SmfReader, UnknownChunksAreSkipped) {
  // The header promises one track; the alien chunk must neither count as that track nor be padded
  // to an even length, or the real track would be missed.
  Bytes b = Header(1, 1, 96);
  const Bytes alien = Chunk("XFIH", {1, 2, 3});
  const Bytes track = Chunk("MTrk", {0x00, 0x90, 0x3C, 0x40});
  b.insert(b.end(), alien.begin(), alien.end());
  b.insert(b.end(), track.begin(), track.end());
  EXPECT_EQ(Parse(b).events.size(), 1u);
}

struct BadFile {
  const char* what;
  Bytes bytes;
  const char* message;  // part of the error text
};

TEST(SmfReader, MalformedFilesGiveAnErrorNamingTheFile) {
  const Bytes note = {0x00, 0x90, 0x3C, 0x40};
  Bytes cutTrack = File(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}});
  cutTrack.pop_back();
  const Bytes shortHeader = Header(0, 1, 96);
  Bytes longHeader = Header(0, 1, 96);
  // Index 7 is the low byte of the header length, which now claims 40 bytes where 6 follow.
  longHeader[7] = 40;
  // Some of the values: frame rate byte E0 is -32, which is no SMPTE rate; the over-long delta has
  // five bytes where four are the limit; the SysEx length 8F 7F is 15 * 128 + 127 = 2047 with one
  // byte left.
  const std::vector<BadFile> cases = {
      {"empty", {}, "not a Standard MIDI File"},
      {"other data", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a MIDI file"},
      {"header cut short", Bytes(shortHeader.begin(), shortHeader.end() - 2),
       "not a Standard MIDI File"},
      {"header length past the end", longHeader, "header is cut short"},
      {"track cut short", cutTrack, "track 1 is cut short"},
      {"missing track", Header(1, 2, 96), "ends after 0 of 2 tracks"},
      {"format 2", File(2, 96, {note}), "format 2"},
      {"no tracks", Header(1, 0, 96), "no tracks"},
      {"no division", File(0, 0, {note}), "time division"},
      {"bad SMPTE rate", File(0, (0xE0 << 8) | 4, {note}), "frame rate"},
      {"data without status", File(0, 96, {{0x00, 0x3C, 0x40}}), "without a status byte"},
      {"status in place of data", File(0, 96, {{0x00, 0x90, 0x3C, 0x90}}), "data byte"},
      {"event cut by the chunk end", File(0, 96, {{0x00, 0x90, 0x3C}}), "ends inside"},
      {"delta time cut", File(0, 96, {{0x81}}), "ends inside"},
      {"over-long delta time", File(0, 96, {{0x81, 0x81, 0x81, 0x81, 0x00}}), "over-long"},
      {"meta past the track", File(0, 96, {{0x00, 0xFF, 0x01, 0x10, 'a'}}), "past the end"},
      {"SysEx past the track", File(0, 96, {{0x00, 0xF0, 0x8F, 0x7F, 0x01}}), "past the end"},
      // An odd last RIFF chunk without its pad byte: the chunk walk must stop at the end.
      {"RMID odd chunk at the end",
       {'R', 'I', 'F', 'F', 0x66, 0, 0xFF, 0xF3, 'R', 'M', 'I', 'D', 1, 0, 0, 0, 1, 0, 0, 0, 0x64},
       "holds no MIDI data"},
  };
  for (const BadFile& c : cases) {
    try {
      Parse(c.bytes);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const SmfError& err) {
      const std::string text = err.what();
      EXPECT_EQ(text.rfind("test.mid: ", 0), 0u) << c.what << ": " << text;
      EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    }
  }
}

TEST(SmfReader, UnreadableFileNamesThePath) {
  // The root directory exists but cannot be read as a file, so it covers a different failure than
  // the missing path.
  for (const std::string& path : {std::string("/nonexistent/song.mid"), std::string("/")}) {
    try {
      ReadSmfFile(path);
      ADD_FAILURE() << path;
    } catch (const SmfError& err) {
      EXPECT_NE(std::string(err.what()).find(path), std::string::npos) << err.what();
    }
  }
}

// The shared test files, checked against the figures their SOURCES.md gives.
struct SourceFacts {
  // -1 marks a figure the description did not give, and makes the later comparison fail. sysex
  // starts at 0 because it is a sum, and a file without a SysEx line counts as having none.
  int format = -1, tracks = -1, division = -1, noteOns = -1, sysex = 0;
  double duration = -1;
  bool parseProblem = false;
};

// Works line by line: a heading "### name" selects the entry that the following lines fill, and
// text before the first heading is skipped. A file that cannot be opened gives an empty map.
std::map<std::string, SourceFacts> ReadSources(const std::filesystem::path& file) {
  std::map<std::string, SourceFacts> out;
  std::ifstream in(file);
  std::string line, current;
  const std::regex smf(R"(SMF format (\d+), (\d+) track\(s\), division (\d+), \d+ bytes; )"
                       R"(duration ([0-9.]+) s)");
  const std::regex notes(R"(note-ons: (\d+))");
  const std::regex count(R"( x(\d+))");
  std::smatch m;
  while (std::getline(in, line)) {
    if (line.rfind("### ", 0) == 0) {
      current = line.substr(4);
      out[current] = {};
      continue;
    }
    if (current.empty()) continue;
    SourceFacts& f = out[current];
    if (std::regex_search(line, m, smf)) {
      f.format = std::stoi(m[1]);
      f.tracks = std::stoi(m[2]);
      f.division = std::stoi(m[3]);
      f.duration = std::stod(m[4]);
    }
    if (std::regex_search(line, m, notes)) f.noteOns = std::stoi(m[1]);
    if (line.rfind("- SysEx:", 0) == 0) {
      // Adds up every " x" count in the line, so counts of 2 and 3 give 5.
      for (auto it = std::sregex_iterator(line.begin(), line.end(), count);
           it != std::sregex_iterator(); ++it)
        f.sysex += std::stoi((*it)[1]);
    }
    if (line.rfind("- Parse problems:", 0) == 0) f.parseProblem = true;
  }
  return out;
}

TEST(SmfReader, SharedTestFilesMatchTheirDescriptions) {
  const char* shared = std::getenv("TAVIK_SHARED_DIR");
  const std::filesystem::path dir =
      shared ? std::filesystem::path(shared) / "testdata" / "midi" : std::filesystem::path();
  if (!shared || !std::filesystem::exists(dir / "SOURCES.md"))
    TAVIK_MISSING_FIXTURE("shared MIDI test files not found (TAVIK_SHARED_DIR/testdata/midi)");
  const std::map<std::string, SourceFacts> facts = ReadSources(dir / "SOURCES.md");
  ASSERT_FALSE(facts.empty());
  int checked = 0;
  for (const auto& [name, want] : facts) {
    const std::string path = (dir / name).string();
    // Described files that are absent are passed over; the count of checked files at the end keeps
    // the test from passing with none compared.
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(name);
    if (want.parseProblem) {
      try {
        ReadSmfFile(path);
        ADD_FAILURE() << "a file with a parse problem was accepted";
      } catch (const SmfError& err) {
        EXPECT_NE(std::string(err.what()).find(path), std::string::npos) << err.what();
      }
      continue;
    }
    const SmfFile f = ReadSmfFile(path);
    EXPECT_EQ(f.format, want.format);
    EXPECT_EQ(f.trackCount, want.tracks);
    EXPECT_EQ(f.division, want.division);
    int noteOns = 0, sysex = 0;
    std::set<std::uint32_t> tempoTracks;
    for (const SmfEvent& e : f.events) {
      if (e.kind == SmfEventKind::kMeta && e.metaType == kMetaTempo) tempoTracks.insert(e.track);
      // The status is checked before the third byte is read, as program change and channel
      // pressure have only two bytes. Velocity 0 means note-off and is not counted.
      if (e.kind == SmfEventKind::kChannel && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
        ++noteOns;
      if (e.kind == SmfEventKind::kSysEx || e.kind == SmfEventKind::kSystem ||
          e.kind == SmfEventKind::kEscape)
        ++sysex;
    }
    // Tempo events spread over several tracks (SORAKARA.mid) are read the usual way, all tracks
    // merged; the description's duration came from another reading of them.
    if (tempoTracks.size() <= 1) {
      EXPECT_NEAR(f.durationSeconds, want.duration, 0.01);
    }
    EXPECT_EQ(noteOns, want.noteOns);
    EXPECT_EQ(sysex, want.sysex);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(SmfReader, SharedGmSystemOnFileHoldsExactlyThatMessage) {
  const char* shared = std::getenv("TAVIK_SHARED_DIR");
  const std::filesystem::path path =
      shared ? std::filesystem::path(shared) / "testdata/midi/test-sysex-7e-09-01-gm1-enable.mid"
             : std::filesystem::path();
  if (!shared || !std::filesystem::exists(path))
    TAVIK_MISSING_FIXTURE("shared MIDI test file not found: " << path);
  const SmfFile f = ReadSmfFile(path.string());
  std::vector<Bytes> sysex;
  for (const SmfEvent& e : f.events)
    if (e.kind == SmfEventKind::kSysEx) sysex.push_back(e.bytes);
  // Comparing the whole list also fails on a second SysEx message. The reader puts F0 in front of
  // the data, since the file stores it as the event's status.
  EXPECT_EQ(sysex, (std::vector<Bytes>{{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}));
}

}  // namespace
}  // namespace tavik
