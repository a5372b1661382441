// tavik-render through the real synthesizer layer: a file that strikes a key the selected kit
// lacks is louder with DrumNoteFallback on (the standard kit plays it) than off (silence).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/render.h"
#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"

namespace tavik::test {
namespace {

TEST(RenderDrums, MissingKitKeysAreLouderWithTheFallbackOn) {
  TempDir dir;
  Sf2Writer w;
  w.samples.push_back({"sine", Sf2Writer::Sine(), 44100, 69});
  w.samples.push_back({"square", Sf2Writer::Square(), 44100, 69});
  w.presets.push_back({"Standard Kit", 128, 0, 1});
  w.presets.push_back({"Small Kit", 128, 8, 0});
  w.presets.back().keyLo = 35;
  w.presets.back().keyHi = 40;
  ASSERT_TRUE(w.Write(dir / "kits.sf2"));
  // Channel 10 picks kit 8, then strikes key 50 (which kit 8 lacks) for half a second.
  const std::vector<std::uint8_t> track = {0x00, 0xC9, 8,  0x00, 0x99, 50,   100,  0x83,
                                           0x60, 0x89, 50, 0,    0x00, 0xFF, 0x2F, 0x00};
  std::vector<std::uint8_t> smf = {
      'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
      1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
  smf.insert(smf.end(), track.begin(), track.end());
  WriteBytes(dir / "drums.mid", std::string(smf.begin(), smf.end()));

  auto peak = [&](int fallback) {
    WriteBytes(dir / "t.ini", "[Drum]\r\nDrumNoteFallback=" + std::to_string(fallback) + "\r\n");
    RenderOptions o;
    o.input = dir / "drums.mid";
    o.output = dir / "out.wav";
    o.ini = dir / "t.ini";
    o.font = dir / "kits.sf2";
    FluidSynthLayer synth;
    std::ostringstream out, err;
    RenderSummary sum;
    EXPECT_EQ(RunRender(o, synth, out, err, nullptr, &sum), 0) << err.str();
    EXPECT_EQ(sum.notes, 1u);
    return sum.peak;
  };
  EXPECT_EQ(peak(0), 0.0);
  EXPECT_GT(peak(1), 0.01);
}

}  // namespace
}  // namespace tavik::test
