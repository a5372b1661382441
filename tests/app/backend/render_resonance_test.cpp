// tavik-render through the real synthesizer layer with the FluidR3 GM font: the ways a MIDI file
// raises resonance (controller 71, the GS/XG NRPN 01 21, the XG drum resonance NRPN 15 rr) leave
// the level of a note with its cutoff open where it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/render.h"
#include "audio/backend/fluid_synth.h"
#include "common/fixtures.h"
#include "common/temp_dir.h"

namespace tavik::test {
namespace {

constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A format 0 file: `setup` at time 0, then one note of `channel` held for a second.
std::string OneNoteFile(const std::vector<std::uint8_t>& setup, int channel, int key) {
  std::vector<std::uint8_t> track;
  // `setup` is read as three-byte messages, so its length must be a multiple of three. A zero
  // delta time goes in front of each one: {0xB0, 71, 64} becomes 00 B0 47 40.
  for (std::size_t i = 0; i < setup.size(); i += 3)
    track.insert(track.end(), {0x00, setup[i], setup[i + 1], setup[i + 2]});
  const auto ch = static_cast<std::uint8_t>(channel), k = static_cast<std::uint8_t>(key);
  // The note-off waits for the delta 0x87 0x40: 7 * 128 + 64 = 960 ticks. With the header's 480
  // ticks per beat and the default 120 bpm of a MIDI file without a tempo event, that is one
  // second.
  track.insert(track.end(), {0x00, std::uint8_t(0x90 | ch), k, 127, 0x87, 0x40,
                             std::uint8_t(0x80 | ch), k, 0, 0x00, 0xFF, 0x2F, 0x00});
  // The explicit length 18 is needed because the header contains zero bytes, at which a plain C
  // string would end.
  std::string smf("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk", 18);
  for (int shift : {24, 16, 8, 0}) smf += static_cast<char>((track.size() >> shift) & 0xFF);
  return smf + std::string(track.begin(), track.end());
}

// RMS level (dB) of a 16-bit or float WAV file between two times.
double WavLevelDb(const std::string& bytes, double from, double to) {
  std::size_t at = 12;
  int bits = 16, rate = 44100, channels = 2;
  while (at + 8 <= bytes.size()) {
    std::uint32_t len;
    std::memcpy(&len, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "fmt ") == 0) {
      std::memcpy(&channels, bytes.data() + at + 10, 2);
      std::memcpy(&rate, bytes.data() + at + 12, 4);
      std::memcpy(&bits, bytes.data() + at + 22, 2);
      channels &= 0xFFFF;
      bits &= 0xFFFF;
    } else if (bytes.compare(at, 4, "data") == 0) {
      // The format chunk has to come before the data, or the defaults above decide the frame size:
      // 2 channels * 16 bits / 8 = 4 bytes.
      const std::size_t frame = static_cast<std::size_t>(channels * bits / 8);
      const std::size_t first = static_cast<std::size_t>(from * rate);
      const std::size_t last =
          std::min<std::size_t>(static_cast<std::size_t>(to * rate), len / frame);
      double sum = 0;
      for (std::size_t i = first * channels; i < last * channels; ++i) {
        const char* p = bytes.data() + at + 8 + i * bits / 8;
        double x;
        if (bits == 16) {
          std::int16_t v;
          std::memcpy(&v, p, 2);
          x = v / 32768.0;
        } else {
          float v;
          std::memcpy(&v, p, 4);
          x = v;
        }
        sum += x * x;
      }
      // The floor of 1e-20 turns digital silence into -200 dB instead of the logarithm of zero.
      return 10 * std::log10(std::max(sum / double((last - first) * channels), 1e-20));
    }
    // RIFF pads chunks to an even size: a length of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + len + (len & 1);
  }
  ADD_FAILURE() << "no data chunk";
  return 0;
}

TEST(RenderResonance, RaisedResonanceKeepsTheNotesLevel) {
  if (!std::filesystem::exists(kFluidR3)) TAVIK_MISSING_FIXTURE(kFluidR3 << " is not installed");
  TempDir dir;
  WriteBytes(dir / "t.ini", "");
  auto level = [&](const std::string& smf) {
    WriteBytes(dir / "in.mid", smf);
    RenderOptions o;
    o.input = dir / "in.mid";
    o.output = dir / "out.wav";
    o.ini = dir / "t.ini";
    o.font = kFluidR3;
    // A new synthesizer for each rendering keeps the raised resonance of one file from reaching
    // the next.
    FluidSynthLayer synth;
    std::ostringstream out, err;
    EXPECT_EQ(RunRender(o, synth, out, err, nullptr), 0) << err.str();
    // The window leaves out the first and last 50 ms of the held second, so the onset and release
    // do not weigh on the level.
    return WavLevelDb(ReadBytes(dir / "out.wav"), 0.05, 0.95);
  };
  struct Case {
    const char* what;
    int channel, key;
    // The two lists differ in their last data byte, 64 against 127, so a level difference comes
    // from the resonance value alone.
    std::vector<std::uint8_t> plain, raised;  // messages before the note
  } cases[] = {
      {"controller 71", 0, 60, {0xB0, 71, 64}, {0xB0, 71, 127}},
      {"NRPN 01 21",
       0,
       60,
       {0xB0, 99, 0x01, 0xB0, 98, 0x21, 0xB0, 6, 64},
       {0xB0, 99, 0x01, 0xB0, 98, 0x21, 0xB0, 6, 127}},
      {"drum resonance NRPN 15 24 (bass drum)",
       9,
       36,
       {0xB9, 99, 0x15, 0xB9, 98, 36, 0xB9, 6, 64},
       {0xB9, 99, 0x15, 0xB9, 98, 36, 0xB9, 6, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double plain = level(OneNoteFile(c.plain, c.channel, c.key));
    EXPECT_NEAR(level(OneNoteFile(c.raised, c.channel, c.key)), plain, 1.0);
  }
}

}  // namespace
}  // namespace tavik::test
