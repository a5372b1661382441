/*
 * Builds a random MIDI stream step by step from one seeded generator, and counts a stream's
 * messages by kind. A step may first put in a reset, then draws a channel and a kind of message,
 * adds its messages with their times and moves the clock on. Note-offs land ahead of the clock, so
 * the list is sorted at the end. The draws come from the same generator in sequence, so adding,
 * removing or reordering one changes the rest of the stream for a given seed.
 */
#include "dense_stream.h"

#include <algorithm>
#include <array>

namespace tavik::bench {
namespace {

// SplitMix64: small, fast, and the same numbers everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Needs n above zero, since it is the divisor. The modulo's bias is negligible: n here is at
  // most 16384 against a 64-bit draw.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }  // inclusive
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53: the result
  // can be 0 but never reaches 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

std::uint8_t Status(int kind, int ch) { return static_cast<std::uint8_t>(kind | ch); }
// Masking to 7 bits keeps the top bit clear, which in MIDI marks a status byte.
std::uint8_t Data(int v) { return static_cast<std::uint8_t>(v & 0x7F); }

const std::vector<std::uint8_t> kGmReset = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const std::vector<std::uint8_t> kGsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                            0x00, 0x7F, 0x00, 0x41, 0xF7};
const std::vector<std::uint8_t> kXgReset = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

}  // namespace

std::vector<StreamEvent> DenseStream(std::uint64_t seed, double seconds, double perSecond) {
  Random rnd(seed);
  std::vector<StreamEvent> out;
  out.reserve(static_cast<std::size_t>(seconds * perSecond * 1.2) + 64);
  auto add = [&out](double t, std::vector<std::uint8_t> bytes) {
    out.push_back({t, std::move(bytes)});
  };
  std::array<bool, 16> sustain{};
  // Each step below sends about 1.8 messages on average (a note brings its note-off, bank
  // changes and RPN/NRPN come in groups), so steps come at perSecond / 1.8.
  const double step = 1.8 / perSecond;
  double t = 0.05;
  double nextReset = 4.0 + rnd.Unit() * 6.0;
  while (t < seconds) {
    if (t >= nextReset) {
      const int which = rnd.Below(3);
      add(t, which == 0 ? kGmReset : which == 1 ? kGsReset : kXgReset);
      nextReset = t + 6.0 + rnd.Unit() * 8.0;
    }
    const int ch = rnd.Below(16);
    const int roll = rnd.Below(100);
    if (roll < 55) {  // a note, released 30 ms to 1.2 s later (before the end of the stream)
      const int key = ch == 9 ? rnd.Between(35, 81) : rnd.Between(28, 100);
      add(t, {Status(0x90, ch), Data(key), Data(rnd.Between(30, 127))});
      // With 0.1 s left and 0.5 s drawn, the release moves to the very end; it still precedes the
      // closing messages, which are added later with that same time.
      const double off = std::min(t + 0.03 + rnd.Unit() * 1.17, seconds);
      add(off, {Status(0x80, ch), Data(key), 0x40});
    } else if (roll < 63) {  // program change, sometimes with a bank select before it
      if (rnd.Below(3) == 0) {
        add(t, {Status(0xB0, ch), 0, Data(rnd.Below(4) == 0 ? rnd.Between(1, 8) : 0)});
        add(t, {Status(0xB0, ch), 32, 0});
      }
      add(t, {Status(0xC0, ch), Data(rnd.Below(128))});
    } else if (roll < 83) {  // controllers
      static constexpr std::array<int, 9> kCc = {7, 10, 11, 64, 91, 93, 1, 71, 74};
      const int cc = kCc[static_cast<std::size_t>(rnd.Below(static_cast<int>(kCc.size())))];
      int value = rnd.Below(128);
      // A pedal message flips the state last sent on its channel, so the values run 127, 0, 127;
      // random ones could repeat a state.
      if (cc == 64) {
        sustain[static_cast<std::size_t>(ch)] = !sustain[static_cast<std::size_t>(ch)];
        value = sustain[static_cast<std::size_t>(ch)] ? 127 : 0;
      }
      add(t, {Status(0xB0, ch), Data(cc), Data(value)});
    } else if (roll < 93) {  // pitch bend
      const int bend = rnd.Below(16384);
      // Low seven bits first: a bend of 10000 goes out as 16 and 78, since 78 * 128 + 16 = 10000.
      add(t, {Status(0xE0, ch), Data(bend), Data(bend >> 7)});
    } else {  // RPN (bend range, fine and coarse tuning) or NRPN (GS/XG sound and drum edits)
      const bool rpn = rnd.Below(2) == 0;
      const int msb = rpn ? 0 : (rnd.Below(2) == 0 ? 0x01 : rnd.Between(0x18, 0x1D));
      const int lsb =
          rpn ? rnd.Below(3)
              : (msb == 0x01 ? std::array<int, 6>{0x08, 0x09, 0x0A, 0x20, 0x21,
                                                  0x63}[static_cast<std::size_t>(rnd.Below(6))]
                             : rnd.Between(35, 81));
      add(t, {Status(0xB0, ch), Data(rpn ? 101 : 99), Data(msb)});
      add(t, {Status(0xB0, ch), Data(rpn ? 100 : 98), Data(lsb)});
      add(t, {Status(0xB0, ch), 6, Data(rpn && lsb == 0 ? rnd.Between(1, 12) : rnd.Below(128))});
      if (rnd.Below(2) == 0) add(t, {Status(0xB0, ch), 38, Data(rnd.Below(128))});
      if (rnd.Below(3) == 0) {  // the null RPN that careful sequencers send after an edit
        add(t, {Status(0xB0, ch), 101, 0x7F});
        add(t, {Status(0xB0, ch), 100, 0x7F});
      }
    }
    // At 200 messages a second step is 9 ms, so the gaps run from 2.25 to 15.75 ms and average 9.
    t += step * (0.25 + 1.5 * rnd.Unit());  // irregular, as played music is
  }
  for (int ch = 0; ch < 16; ++ch) {
    add(seconds, {Status(0xB0, ch), 64, 0});
    add(seconds, {Status(0xB0, ch), 120, 0});
  }
  // Must be stable: messages of one step share a time, and a bank select has to stay before its
  // program change, a parameter number before its data entry.
  std::stable_sort(out.begin(), out.end(), [](const StreamEvent& a, const StreamEvent& b) {
    return a.seconds < b.seconds;
  });
  return out;
}

StreamMix Mix(const std::vector<StreamEvent>& events) {
  StreamMix m;
  for (const auto& e : events) {
    const auto& b = e.bytes;
    switch (b[0] & 0xF0) {
      case 0x90:
        // A note-on with velocity 0 is a note-off in MIDI.
        ++(b[2] ? m.noteOn : m.noteOff);
        break;
      case 0x80:
        ++m.noteOff;
        break;
      case 0xC0:
        ++m.program;
        break;
      case 0xE0:
        ++m.pitchBend;
        break;
      case 0xF0:
        ++m.reset;
        break;
      case 0xB0:
        if (b[1] == 0 || b[1] == 32)
          ++m.bank;
        else if (b[1] == 6 || b[1] == 38 || (b[1] >= 98 && b[1] <= 101))
          ++m.rpnNrpn;
        else
          ++m.controller;
        break;
      default:
        break;
    }
  }
  return m;
}

}  // namespace tavik::bench
