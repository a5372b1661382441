// The library effects and the processor chain, without any synthesizer: measured on test tones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fx_chain.h"
#include "audio/fx_eq.h"
#include "audio/fx_reverb.h"

namespace tavik {
namespace {

constexpr int kRate = 48000;

// Interleaved stereo with the same sine on both sides. The default amplitude of 0.25 has a mean
// square of 0.03125, which RmsDb reads as about -15 dB.
std::vector<float> Tone(double hz, int frames, float amp = 0.25f) {
  std::vector<float> v(frames * 2);
  for (int i = 0; i < frames; ++i)
    v[2 * i] = v[2 * i + 1] = amp * static_cast<float>(std::sin(2 * M_PI * hz * i / kRate));
  return v;
}

// Averages the squares of one side, from fromFrame to the end; 10 log10 of that power equals 20
// log10 of the RMS. The 1e-30 turns digital silence into -300 dB instead of minus infinity.
// fromFrame must lie before the end, or the mean is 0 / 0.
double RmsDb(const std::vector<float>& x, int fromFrame, int side = 0) {
  double e = 0;
  int n = 0;
  for (std::size_t i = fromFrame * 2 + side; i < x.size(); i += 2, ++n) e += double(x[i]) * x[i];
  return 10 * std::log10(e / n + 1e-30);
}

// Gain of the band on a steady tone, in dB.
double BandGain(ParamEqBand& eq, double hz) {
  // Both levels are taken over the last quarter second, from frame 12000 on, so the filter's
  // settling at the start of the tone stays out of the difference.
  auto x = Tone(hz, kRate / 2);
  double before = RmsDb(x, kRate / 4);
  eq.Process(x.data(), kRate / 2);
  return RmsDb(x, kRate / 4) - before;
}

TEST(ParamEqBand, PeakGainAtTheCentreAndLittleFarAway) {
  struct Case {
    float centre, bandwidth, gain;
  };
  for (const Case& c : {Case{100, 12, 6}, Case{1000, 6, -9}, Case{8000, 24, 12}, Case{250, 3, 0}}) {
    ParamEqBand eq(kRate);
    const float p[3] = {c.centre, c.bandwidth, c.gain};
    ASSERT_TRUE(eq.SetParameters(p, 3));
    EXPECT_NEAR(BandGain(eq, c.centre), c.gain, 0.1) << c.centre;
    // A fresh band, so nothing the first tone left in the filter reaches this measurement.
    ParamEqBand far(kRate);
    far.SetParameters(p, 3);
    // Semitones become a frequency ratio: a bandwidth of 12 gives 2^3 = 8, so the 100 Hz band is
    // tried at 800 Hz. For 8000 Hz and 24 the ratio is 64; 512000 Hz is out of reach, so that tone
    // goes below the centre, to 125 Hz.
    double away = std::pow(2.0, 3 * c.bandwidth / 12.0);  // three bandwidths off
    EXPECT_NEAR(BandGain(far, c.centre * away > 20000 ? c.centre / away : c.centre * away), 0.0,
                0.5)
        << c.centre;
  }
}

TEST(ParamEqBand, BandwidthIsInSemitones) {
  // At half the bandwidth away from the centre a peaking band has about half its dB gain.
  ParamEqBand eq(kRate);
  const float p[3] = {1000, 12, 12};
  eq.SetParameters(p, 3);
  // Six semitones up is about 1414 Hz. Were the 12 taken as octaves, this tone would still lie
  // near the peak and gain almost 12 dB.
  double edge = BandGain(eq, 1000 * std::pow(2.0, 6.0 / 12.0));
  EXPECT_GT(edge, 4.0);
  EXPECT_LT(edge, 8.0);
}

TEST(ParamEqBand, RejectsShortOrNonFiniteRecords) {
  ParamEqBand eq(kRate);
  // The centre before the NAN is valid: if fields were stored one by one as they were checked,
  // 1000 would show up in got[0].
  const float nan[3] = {1000, NAN, 3};
  const float ok[3] = {500, 6, 3};
  EXPECT_FALSE(eq.SetParameters(ok, 2));
  EXPECT_FALSE(eq.SetParameters(nan, 3));
  float got[3];
  ASSERT_TRUE(eq.GetParameters(got, 3));
  EXPECT_EQ(got[0], 100.0f);  // unchanged defaults
}

TEST(FxReverb, TailDecaysAtTheSetTimeAndMixScalesIt) {
  auto tailDb = [](float timeMs, float mixDb, int fromMs, int toMs) {
    FxReverb r(kRate);
    const float p[4] = {0, mixDb, timeMs, 0.5f};
    r.SetParameters(p, 4);
    std::vector<float> x(kRate * 2 * 2, 0.0f);
    for (int i = 0; i < kRate / 20; ++i) x[2 * i] = x[2 * i + 1] = 0.5f;  // 50 ms burst
    for (std::size_t off = 0; off < x.size() / 2; off += 512)
      r.Process(&x[off * 2], std::min<std::size_t>(512, x.size() / 2 - off));
    // Milliseconds become frames, then floats: 200 ms is frame 9600, float 19200. toMs may not
    // exceed 2000, the length of x.
    std::vector<float> part(x.begin() + fromMs * kRate / 1000 * 2,
                            x.begin() + toMs * kRate / 1000 * 2);
    return RmsDb(part, 0);
  };
  // Over one reverb time the tail falls by about 60 dB (low frequencies, which dominate).
  double early = tailDb(1000, 0, 200, 300), late = tailDb(1000, 0, 1200, 1300);
  EXPECT_NEAR(early - late, 60.0, 12.0);
  // With 2500 ms, one second costs only about 24 dB instead of 60, so this tail should lie well
  // over 20 dB above the short one.
  double longLate = tailDb(2500, 0, 1200, 1300);
  EXPECT_GT(longLate, late + 20);
  // The mix is the level of the reverberated signal.
  EXPECT_NEAR(tailDb(1000, 0, 200, 300) - tailDb(1000, -12, 200, 300), 12.0, 0.5);
}

TEST(FxReverb, DrySignalPassesAtTheInputGain) {
  FxReverb r(kRate);
  const float p[4] = {-6, -96, 1000, 0.5f};  // mix at the floor: no reverb at all
  r.SetParameters(p, 4);
  auto x = Tone(440, 4800);
  double before = RmsDb(x, 0);
  r.Process(x.data(), 4800);
  EXPECT_NEAR(RmsDb(x, 0) - before, -6.0, 0.05);
  float got[4];
  r.GetParameters(got, 4);
  EXPECT_EQ(got[0], -6.0f);
}

struct Calls {
  std::vector<int> order;
};

void Mark(SynthHandle dsp, SynthHandle owner, void* buf, std::uint32_t bytes, void* user) {
  auto* c = static_cast<Calls*>(user);
  c->order.push_back(static_cast<int>(dsp));
  EXPECT_EQ(owner, 77u);
  EXPECT_NE(buf, nullptr);
  EXPECT_GT(bytes, 0u);
}

TEST(FxChain, RunsHighPrioritiesFirstAndEqualOnesInOrderAdded) {
  FxChain chain;
  Calls calls;
  // Ids 2 and 5 share a priority but are added apart, as are 1 and 3, so a sort that loses the
  // order of adding can be noticed.
  for (auto [id, prio] : {std::pair{1, 0}, {2, 5}, {3, 0}, {4, -3}, {5, 5}})
    ASSERT_TRUE(chain.Add({static_cast<SynthHandle>(id), prio, &Mark, &calls, nullptr}));
  std::vector<float> buf(64);
  chain.ProcessFloat(77, buf.data(), 32);
  EXPECT_EQ(calls.order, (std::vector<int>{2, 5, 1, 3, 4}));
  EXPECT_TRUE(chain.Remove(5));
  EXPECT_FALSE(chain.Remove(5));
  calls.order.clear();
  chain.ProcessFloat(77, buf.data(), 32);
  EXPECT_EQ(calls.order, (std::vector<int>{2, 1, 3, 4}));
}

TEST(FxChain, EffectsRunOnSixteenBitOutput) {
  FxChain chain;
  ParamEqBand eq(kRate);
  const float p[3] = {1000, 12, -12};
  eq.SetParameters(p, 3);
  chain.Add({1, 0, nullptr, nullptr, &eq});
  auto tone = Tone(1000, 9600, 0.5f);
  std::vector<std::int16_t> pcm(tone.size());
  for (std::size_t i = 0; i < tone.size(); ++i) pcm[i] = static_cast<std::int16_t>(tone[i] * 32767);
  std::vector<float> scratch(2 * 512);
  // 9600 frames make 18 blocks of 512 and one of 384; scratch holds one block of 512 stereo
  // frames, so no larger block may be passed.
  for (int off = 0; off < 9600; off += 512)
    chain.Process16(77, &pcm[off * 2], std::min(512, 9600 - off), scratch.data());
  std::vector<float> back(pcm.begin(), pcm.end());
  for (float& v : back) v /= 32767.0f;
  EXPECT_NEAR(RmsDb(back, 4800) - RmsDb(tone, 4800), -12.0, 0.2);
}

TEST(FxChain, RefusesMoreThanItHolds) {
  FxChain chain;
  // Mark would dereference the null user, so this chain is filled but not processed.
  for (int i = 0; i < FxChain::kMaxEntries; ++i)
    ASSERT_TRUE(chain.Add({static_cast<SynthHandle>(i + 1), 0, &Mark, nullptr, nullptr}));
  EXPECT_FALSE(chain.Add({999, 0, &Mark, nullptr, nullptr}));
}

}  // namespace
}  // namespace tavik
