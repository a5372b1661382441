#include "audio/dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/recording_synth.h"

namespace tavik {
namespace {

TEST(ShapeCurve, KnownValuesAndEnds) {
  struct {
    int percent, value, want;
  } known[] = {{80, 64, 52}, {0, 64, 8}, {200, 64, 120}, {50, 32, 12}};
  for (const auto& k : known) EXPECT_EQ(ShapeCurve(k.percent, k.value), k.want) << k.percent;
  // Every curve keeps both ends; 100 % is the identity.
  for (int p = 0; p <= 200; ++p) {
    ASSERT_EQ(ShapeCurve(p, 0), 0) << p;
    ASSERT_EQ(ShapeCurve(p, 127), 127) << p;
  }
  for (int v = 0; v <= 127; ++v) ASSERT_EQ(ShapeCurve(100, v), v) << v;
}

TEST(DelaySend, GainAndLength) {
  DspState s;
  s.SetDelayParams(44100, 3, 340, 100, 35);
  s.SetChannelDelaySend(3, 64);
  EXPECT_EQ(s.ChannelDelay[3].sendGain.load(), 0.40625f);
  s.SetChannelDelaySend(3, 127);
  EXPECT_EQ(s.ChannelDelay[3].sendGain.load(), 0.95f);
  for (int level : {0, 50, 200}) {  // the largest send always reaches the cap
    s.SetDelayParams(44100, 3, 340, level, 35);
    s.SetChannelDelaySend(4, 127);
    EXPECT_EQ(s.ChannelDelay[4].sendGain.load(), 0.95f) << level;
  }
  s.SetDelayParams(44100, 1, 10, 100, 35);
  EXPECT_EQ(s.DelayLengthFrames.load(), 441);
  s.SetDelayParams(44100, 1, 1000, 100, 50);
  EXPECT_EQ(s.DelayLengthFrames.load(), 44100);
  EXPECT_EQ(s.DelayFeedbackGain.load(), 0.5f);
  RecordingSynth synth;
  s.InstallChannelDelay(synth, 1, 5);  // a channel's ring is made for the length in force
  EXPECT_EQ(s.ChannelDelay[5].block.load()->length, 44100);
  s.SetChannelDelaySend(40, 10);  // out of range: ignored
  s.SetChannelDelaySend(-1, 10);
}

TEST(OutputReverb, MixDecibels) {
  EXPECT_EQ(OutputReverbMixDb(20), -0.05f);
  EXPECT_EQ(OutputReverbMixDb(7), -9.8f);
  EXPECT_EQ(OutputReverbMixDb(1), -20.0f);
}

// A delay of 10 frames on channel 2, fed block by block.
class ChannelDelay : public ::testing::Test {
 protected:
  static constexpr int kCh = 2;
  static constexpr int kLen = 10;
  void SetUp() override {
    dsp.SetDelayParams(1000, 1, 10, 100, 50);  // 1000 Hz x 10 ms = 10 frames
    dsp.InstallChannelDelay(synth, 1, kCh);
    dsp.SetChannelDelaySend(kCh, 127);  // gain 0.95
  }
  // Runs `frames` stereo frames through the processor in blocks of `block`.
  std::vector<float> Run(std::vector<float> in, int block = 4) {
    const int frames = static_cast<int>(in.size() / 2);
    for (int f = 0; f < frames; f += block) {
      const int n = std::min(block, frames - f);
      DspState::ChannelDelayProc(dsp.ChannelDelay[kCh].dspHandle, 0, in.data() + 2 * f,
                                 static_cast<std::uint32_t>(n * 8), dsp.DelayProcUser(kCh));
    }
    return in;
  }
  static std::vector<float> Impulse(int frames, int at, float l, float r) {
    std::vector<float> v(2 * frames, 0.0f);
    v[2 * at] = l;
    v[2 * at + 1] = r;
    return v;
  }
  RecordingSynth synth;
  DspState dsp;
};

TEST_F(ChannelDelay, InstallsOnChannelOutputOnce) {
  EXPECT_NE(dsp.ChannelDelay[kCh].dspHandle.load(), 0u);
  dsp.InstallChannelDelay(synth, 1, kCh);  // a channel that has one keeps it
  auto calls = synth.TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  const SynthHandle out = synth.StreamGetChannel(1, kCh);
  EXPECT_EQ(calls[0].rfind("ChannelSetDSP " + std::to_string(out) + " 20 -> ", 0), 0u) << calls[0];
  dsp.RemoveChannelDelay(synth, 1, kCh);
  dsp.RemoveChannelDelay(synth, 1, kCh);
  calls = synth.TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("ChannelRemoveDSP " + std::to_string(out), 0), 0u);
  EXPECT_EQ(dsp.ChannelDelay[kCh].dspHandle.load(), 0u);
}

TEST_F(ChannelDelay, EchoesOfEachType) {
  const float S = 0.95f, F = 0.5f;
  struct Case {
    int type;
    float l1, r1;  // first echo (one length after the impulse)
    float l2, r2;  // second echo
  };
  // Impulse on the left only, after the recording phase.
  const float m1 = (1.0f * S + 0.0f) * 0.5f;  // centre: mean of the delayed pair
  const Case cases[] = {
      {1, S, 0.0f, (S * F + 0.0f) * S, 0.0f},
      {2, 0.0f, S, (S * F + 0.0f) * S, 0.0f},
      {3, m1, m1, ((m1 * F + 0.0f) * S + (m1 * F + 0.0f) * S) * 0.5f,
       ((m1 * F + 0.0f) * S + (m1 * F + 0.0f) * S) * 0.5f},
      {0, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    DspState fresh;
    fresh.SetDelayParams(1000, c.type, 10, 100, 50);
    fresh.InstallChannelDelay(synth, 1, kCh);
    fresh.SetChannelDelaySend(kCh, 127);
    std::vector<float> rec(2 * kLen, 0.0f);  // recording phase: a silent full length
    DspState::ChannelDelayProc(0, 0, rec.data(), kLen * 8, fresh.DelayProcUser(kCh));
    std::vector<float> v = Impulse(3 * kLen, 0, 1.0f, 0.0f);
    for (int f = 0; f < 3 * kLen; f += 3) {
      const int n = std::min(3, 3 * kLen - f);
      DspState::ChannelDelayProc(0, 0, v.data() + 2 * f, n * 8, fresh.DelayProcUser(kCh));
    }
    SCOPED_TRACE(c.type);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2 * kLen], c.l1);
    EXPECT_EQ(v[2 * kLen + 1], c.r1);
    EXPECT_EQ(v[4 * kLen], c.l2);
    EXPECT_EQ(v[4 * kLen + 1], c.r2);
    for (int f = 1; f < 3 * kLen; ++f) {
      if (f == kLen || f == 2 * kLen) continue;
      EXPECT_EQ(v[2 * f], 0.0f) << f;
      EXPECT_EQ(v[2 * f + 1], 0.0f) << f;
    }
  }
}

TEST_F(ChannelDelay, FirstEchoOneLengthAfterStartAtSendGain) {
  // An impulse at the very start is recorded, and comes back one length later at the send gain.
  std::vector<float> v = Run(Impulse(3 * kLen, 0, 1.0f, -1.0f), 5);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[2 * kLen], 0.95f);
  EXPECT_EQ(v[2 * kLen + 1], -0.95f);
  EXPECT_EQ(v[4 * kLen], 0.95f * 0.5f * 0.95f);
}

TEST_F(ChannelDelay, SendZeroPassesDryAndEmptiesHistory) {
  Run(Impulse(kLen, 0, 1.0f, 1.0f));  // recorded
  dsp.SetChannelDelaySend(kCh, 0);
  std::vector<float> v = Run(Impulse(2 * kLen, 3, 0.5f, 0.5f));
  EXPECT_EQ(v, Impulse(2 * kLen, 3, 0.5f, 0.5f));  // untouched
  dsp.SetChannelDelaySend(kCh, 127);
  // The old impulse is gone: a full length is recorded again before any echo.
  v = Run(std::vector<float>(4 * kLen, 0.0f));
  EXPECT_EQ(v, std::vector<float>(4 * kLen, 0.0f));
  v = Run(Impulse(2 * kLen, 0, 1.0f, 1.0f));
  EXPECT_EQ(v[2 * kLen], 0.95f);
}

TEST_F(ChannelDelay, NewLengthRestartsOnANewBuffer) {
  Run(Impulse(2 * kLen, 0, 1.0f, 1.0f));
  dsp.SetDelayParams(1000, 1, 50, 100, 50);  // 50 frames: more than the buffer in use
  std::vector<float> v = Run(Impulse(50, 0, 1.0f, 1.0f), 7);
  EXPECT_EQ(v, Impulse(50, 0, 1.0f, 1.0f));  // recording again from empty
  v = Run(std::vector<float>(2 * 50, 0.0f), 7);
  EXPECT_EQ(v[0], 0.95f);
  for (int i = 2; i < 100; ++i) EXPECT_EQ(v[i], 0.0f) << i;
  EXPECT_EQ(dsp.ChannelDelay[kCh].length, 50);
  // Shrinking restarts too; with no processor call under way the replaced buffers are freed
  // by the edit itself.
  dsp.SetDelayParams(1000, 1, 5, 100, 50);
  Run(std::vector<float>(20, 0.0f));
  EXPECT_EQ(dsp.ChannelDelay[kCh].length, 5);
  EXPECT_EQ(dsp.DelayReclaim.Pending(), 0u);
}

TEST_F(ChannelDelay, ReplacedBufferLivesUntilNoCallRunsOnIt) {
  Run(Impulse(kLen, 0, 1.0f, 1.0f));
  const DelayBlock* old = dsp.ChannelDelay[kCh].block.load();
  {
    Reclaimer::Reader call(dsp.DelayReclaim);  // a processor call under way on `old`
    dsp.SetDelayParams(1000, 1, 20, 100, 50);
    EXPECT_NE(dsp.ChannelDelay[kCh].block.load(), old);
    EXPECT_EQ(dsp.DelayReclaim.Pending(), 1u);
    EXPECT_EQ(old->length, kLen);  // still readable (ASan would see a freed one)
  }
  Run(std::vector<float>(2 * kLen, 0.0f));
  EXPECT_EQ(dsp.ChannelDelay[kCh].length, 20);
  dsp.SetDelayParams(1000, 1, 20, 100, 60);  // the next edit, same length: frees it
  EXPECT_EQ(dsp.DelayReclaim.Pending(), 0u);
}

TEST_F(ChannelDelay, TypeOffRecordsOnceThenStaysDry) {
  dsp.SetDelayParams(1000, 0, 10, 100, 50);
  std::vector<float> in(2 * 5 * kLen);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i % 7) * 0.1f;
  EXPECT_EQ(Run(in), in);
}

TEST_F(ChannelDelay, DeadEchoesClearTheRingUntilTheChannelSoundsAgain) {
  // Feedback 0.5 at send 0.95: each lap is 0.475 of the last, under 1e-7 after 22 laps.
  Run(Impulse(kLen, 0, 1.0f, 1.0f));
  std::vector<float> v = Run(std::vector<float>(2 * kLen * 40, 0.0f), 7);
  EXPECT_EQ(v[0], 0.95f);  // the echoes ring on
  EXPECT_NEAR(v[2 * kLen * 10], 0.95f * std::pow(0.475f, 10.0f), 1e-8f);
  ChannelDelayState& d = dsp.ChannelDelay[kCh];
  EXPECT_TRUE(d.quiet);
  for (int i = 0; i < 2 * kLen; ++i) EXPECT_EQ(d.block.load()->data[i], 0.0f) << i;  // no denormals
  for (int i = 2 * kLen * 30; i < 2 * kLen * 40; ++i) EXPECT_EQ(v[i], 0.0f) << i;
  // New sound wakes it: echoed one length later as if the ring had never rested.
  v = Run(Impulse(3 * kLen, 2, 1.0f, -0.5f), 3);
  EXPECT_FALSE(d.quiet);
  EXPECT_EQ(v[2 * (kLen + 2)], 0.95f);
  EXPECT_EQ(v[2 * (kLen + 2) + 1], -0.5f * 0.95f);
}

TEST(StereoEnhancer, FloatWidensSide) {
  DspState s;
  std::vector<float> v = {1.0f, 0.0f, 0.5f, 0.5f, -0.25f, 0.75f};
  const std::vector<float> orig = v;
  DspState::StereoEnhanceFloatProc(0, 0, v.data(), 24, &s);  // width 0: untouched
  EXPECT_EQ(v, orig);
  s.StereoWidth = 1.0f;
  DspState::StereoEnhanceFloatProc(0, 0, v.data(), 24, &s);
  EXPECT_EQ(v, (std::vector<float>{1.5f, -0.5f, 0.5f, 0.5f, -0.75f, 1.25f}));
}

TEST(StereoEnhancer, SixteenBitIntegerWithClipping) {
  DspState s;
  struct Case {
    float width;
    std::int16_t l, r, outL, outR;
  };
  const Case cases[] = {
      {0.0f, 1000, -1000, 1000, -1000},
      {0.001f, 1000, -1000, 1000, -1000},             // at the threshold: nothing
      {1.0f, 1000, -1000, 2000, -2000},               // A = 256: side doubled
      {0.5f, 101, 0, 126, -25},                       // H = 50, D = (51 * 128) / 256 = 25
      {0.5f, -101, 0, -126, 25},                      // truncation toward zero
      {2.0f, 30000, -30000, 32767, -32768},           // clipped, not wrapped
      {0.5f / 256.0f, 30000, -30000, 30000, -30000},  // A = 0.5 rounds to even: 0
      {1.5f / 256.0f, 256, -256, 258, -258},          // A = 1.5 rounds to 2
  };
  for (const Case& c : cases) {
    s.StereoWidth = c.width;
    std::int16_t buf[2] = {c.l, c.r};
    DspState::StereoEnhance16Proc(0, 0, buf, 4, &s);
    EXPECT_EQ(buf[0], c.outL) << c.width << " " << c.l;
    EXPECT_EQ(buf[1], c.outR) << c.width << " " << c.l;
  }
}

TEST(StereoEnhancer, InstallReplacesPrevious) {
  RecordingSynth synth;
  DspState s;
  s.InstallStereoEnhancer(synth, 7, true);
  s.InstallStereoEnhancer(synth, 7, false);
  const auto calls = synth.TakeCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "ChannelSetDSP 7 40 -> 1");
  EXPECT_EQ(calls[1], "ChannelRemoveDSP 7 1");
  EXPECT_EQ(calls[2], "ChannelSetDSP 7 40 -> 2");
}

TEST(OutputEffects, ReverbAndBoostCalls) {
  RecordingSynth synth;
  DspState s;
  s.SetOutputReverbLevel(synth, 5);  // nothing attached: nothing sent
  s.EnableOutputReverb(synth, 7, 7);
  s.SetOutputReverbLevel(synth, 20);
  s.EnableOutputReverb(synth, 7, 1);  // replaces the attached one
  s.DisableOutputReverb(synth, 7);
  s.DisableOutputReverb(synth, 7);
  EXPECT_EQ(synth.TakeCalls(), (std::vector<std::string>{
                                   "ChannelSetFX 7 8 30 -> 1", "FXSetParameters 1 0 -9.8 500 0.01",
                                   "FXSetParameters 1 0 -0.05 500 0.01", "ChannelRemoveFX 7 1",
                                   "ChannelSetFX 7 8 30 -> 2", "FXSetParameters 2 0 -20 500 0.01",
                                   "ChannelRemoveFX 7 2"}));

  s.SetBassBoost(synth, 7, 4);  // boost off: no band
  EXPECT_TRUE(synth.TakeCalls().empty());
  s.BoostEnabled = true;
  s.SetBassBoost(synth, 7, 4);
  s.SetBassBoost(synth, 7, 6);
  s.SetTrebleBoost(synth, 7, 8);
  s.SetBassBoost(synth, 7, 0);  // 0 removes even while enabled
  s.BoostEnabled = false;
  s.SetTrebleBoost(synth, 7, 0);  // and also while disabled
  s.RemoveTrebleBoost(synth, 7);
  EXPECT_EQ(synth.TakeCalls(),
            (std::vector<std::string>{"ChannelSetFX 7 7 15 -> 3", "FXSetParameters 3 100 36 4",
                                      "FXSetParameters 3 100 36 6", "ChannelSetFX 7 7 10 -> 4",
                                      "FXSetParameters 4 15000 36 8", "ChannelRemoveFX 7 3",
                                      "ChannelRemoveFX 7 4"}));
  EXPECT_EQ(s.BassHandle.load(), 0u);
  EXPECT_EQ(s.TrebleHandle.load(), 0u);
}

}  // namespace
}  // namespace tavik
