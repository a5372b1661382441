// The derived reverb, chorus, envelope and filter values, bit-exact on the documented examples.
#include <gtest/gtest.h>

#include "common/engine_harness.h"

namespace tavik {
namespace {

TEST(Derive, LowCutoffCurve) {
  const int x[] = {0, 8, 16, 24, 32, 40, 48, 56, 60, 63};
  const int want[] = {0, 4, 9, 15, 22, 30, 40, 51, 57, 63};
  // The curve's scale is twice as fine as the cutoff's lower half, so x is doubled going in and
  // the result halved: 32 enters as 64 and comes out as 22.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ShapeCurve(70, 2 * x[i]) / 2, want[i]) << x[i];
  // The same through CutoffLevel with the preset at its default.
  EngineHarness h;
  for (int i = 0; i < 10; ++i) {
    h.e.CutoffValue[0] = x[i];
    EXPECT_EQ(CutoffLevel(h.e, 0), want[i]) << x[i];
  }
}

// At v = 64 the result is p itself. Below that p shrinks in proportion, 100 at 32 giving 100 * 32
// / 64 = 50; above it the result moves toward 127. Nothing is limited here: -20 stays -20 and 300
// with 100 gives 200, so callers must clamp.
TEST(Derive, CombineCentred) {
  struct {
    int p, v, want;
  } cases[] = {{64, 0, 0},      {64, 32, 32},   {64, 63, 63},  {64, 64, 64},   {64, 65, 65},
               {64, 96, 96},    {64, 127, 127}, {100, 32, 50}, {100, 65, 100}, {100, 96, 113},
               {100, 127, 127}, {0, 65, 3},     {0, 127, 127}, {-20, 64, -20}, {300, 100, 200}};
  for (const auto& c : cases) EXPECT_EQ(CombineCentred(c.p, c.v), c.want) << c.p << "," << c.v;
}

TEST(Derive, ReverbAndChorusFillTheHeadroom) {
  EngineHarness h;
  // Channel 0 melodic, channel 9 drum after the start-up reset; sends at 40 / 0.
  EXPECT_EQ(ReverbLevel(h.e, 0), 40);
  h.e.GlobalReverbAdd = 64;
  // The addition comes first and the channel's send is scaled into the room left above it: 64 + 40
  // * (127 - 64) / 127 = 83. The sum therefore cannot pass 127.
  EXPECT_EQ(ReverbLevel(h.e, 0), 83);
  h.e.DrumReverbAdd = 127;
  EXPECT_EQ(ReverbLevel(h.e, 9), 127);
  EXPECT_EQ(ReverbLevel(h.e, 0), 83);
  h.e.ReverbSend[0] = 127;
  EXPECT_EQ(ReverbLevel(h.e, 0), 127);
  h.e.GlobalChorusAdd = 127;
  EXPECT_EQ(ChorusLevel(h.e, 0), 127);
  h.e.GlobalChorusAdd = 0;
  h.e.DrumChorusAdd = 50;
  h.e.ChorusSend[9] = 10;
  EXPECT_EQ(ChorusLevel(h.e, 9), 50 + 10 * 77 / 127);
  EXPECT_EQ(ChorusLevel(h.e, 0), 0);
}

TEST(Derive, DrumAdjustmentsOnCutoffAndResonance) {
  EngineHarness h;
  h.e.CutoffValue[0] = 32;
  h.e.CutoffValue[9] = 32;
  h.e.DrumCutoff = 32;
  EXPECT_EQ(CutoffLevel(h.e, 0), 22);
  // The drum adjustment follows the low cutoff curve: 32 becomes 22, then 22 * 32 / 64 = 11.
  // Scaling first would give 16, which the curve turns into 9.
  EXPECT_EQ(CutoffLevel(h.e, 9), 11);
  h.e.CutoffValue[0] = 127;
  h.e.CutoffValue[9] = 127;
  h.e.DrumCutoff = 64;
  EXPECT_EQ(CutoffLevel(h.e, 0), 127);
  EXPECT_EQ(CutoffLevel(h.e, 9), 127);
  h.e.DrumResonance = 127;
  EXPECT_EQ(ResonanceLevel(h.e, 9), 127);
  EXPECT_EQ(ResonanceLevel(h.e, 0), 64);
}

TEST(Derive, PresetSettingsCombineWithTheChannelAndAreLimited) {
  EngineHarness h;
  h.Supply({0});
  h.e.Mods.SetModAttack(0, 0, 100);
  h.e.Mods.SetModDecay(0, 0, 300);  // hand-edited beyond the range
  h.e.Mods.SetModRelease(0, 0, -50);
  h.e.Mods.SetModCutOff(0, 0, 200);
  h.e.Mods.SetModResonance(0, 0, -10);
  h.e.PresetKey[0] = 0;
  h.e.AttackValue[0] = 32;
  EXPECT_EQ(AttackLevel(h.e, 0), 50);
  // The preset's 300 would pass through unchanged at the neutral channel value, so this 127 comes
  // from the limit after combining.
  EXPECT_EQ(DecayLevel(h.e, 0), 127);
  EXPECT_EQ(ReleaseLevel(h.e, 0), 0);
  EXPECT_EQ(CutoffLevel(h.e, 0), 127);
  EXPECT_EQ(ResonanceLevel(h.e, 0), 0);
  // No preset: the defaults (64) combine with the channel values.
  h.e.PresetKey[0] = -1;
  EXPECT_EQ(AttackLevel(h.e, 0), 32);
  EXPECT_EQ(DecayLevel(h.e, 0), 64);
  EXPECT_EQ(ReleaseLevel(h.e, 0), 64);
  EXPECT_EQ(CutoffLevel(h.e, 0), 64);
  EXPECT_EQ(ResonanceLevel(h.e, 0), 64);
}

}  // namespace
}  // namespace tavik
