/*
 * Runs the audio start-up against a scripted output device and a recording synthesizer, so the
 * choice of output path, the fallbacks and the order of device calls are checked without sound
 * hardware. Each test sets the configuration and the device's answers, calls StartAudioOutput,
 * then compares the result with the two call logs. The low-latency path is tried when the mode
 * asks for it, and a failed init or start ends on the default output with a warning. The last
 * tests cover following a rate change while running and the callback that pulls samples from the
 * stream.
 */
#include "audio/audio_startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/dsp.h"
#include "audio/recording_synth.h"

namespace tavik {
namespace {

// An output device that does what it is told and logs what it was asked.
class FakeDevice : public AudioOutputDevice {
 public:
  // With these defaults every call succeeds. A deviceRate of 0 leaves the configured rate in
  // force, which is why the fallback case below logs "LLStart 1 44100".
  bool initOk = true, startOk = true, defaultOk = true, playOk = true;
  int deviceRate = 0, minLatency = 0, newRate = 0;
  std::vector<std::string> log;

  bool LowLatencyInit(int device) override {
    log.push_back("LLInit " + std::to_string(device));
    return initOk;
  }
  int LowLatencyRate() override { return deviceRate; }
  bool LowLatencyStart(Synth&, SynthHandle stream, int rate) override {
    // The stream handle is logged so that a test can tell which stream reached the device when
    // start-up created more than one.
    log.push_back("LLStart " + std::to_string(stream) + " " + std::to_string(rate));
    return startOk;
  }
  void LowLatencyStop() override { log.push_back("LLStop"); }
  void LowLatencyFree() override { log.push_back("LLFree"); }
  int LowLatencySamples() override { return 441; }
  std::vector<std::string> LowLatencyDeviceNames() override { return {"system"}; }
  bool DefaultInit(int rate, int period) override {
    log.push_back("DefInit " + std::to_string(rate) + " " + std::to_string(period));
    return defaultOk;
  }
  int DefaultMinLatencyMs() override { return minLatency; }
  void DefaultSetLatency(int ms) override { log.push_back("DefLatency " + std::to_string(ms)); }
  bool DefaultPlay(Synth&, SynthHandle stream, bool f) override {
    log.push_back("DefPlay " + std::to_string(stream) + (f ? " float" : " 16"));
    return playOk;
  }
  std::string LastError() override { return "default output: no device"; }
  int LowLatencyNewRate() override { return newRate; }
  // Clears newRate, which stands for a pending change: until this is called, LowLatencyNewRate
  // keeps reporting the same rate.
  void LowLatencyRateApplied(int rate) override {
    log.push_back("RateApplied " + std::to_string(rate));
    newRate = 0;
  }
};

// Baseline of 44100 Hz and 40 ms that each test alters before Run. The device and synthesizer logs
// grow over the whole test, so a second start-up in one test needs a fresh FakeDevice or a cleared
// log for exact comparisons.
class Startup : public ::testing::Test {
 protected:
  Startup() {
    cfg.baseCaption = "Tavik v1.6.9";
    cfg.latencySetting = 40;
    cfg.sampleRate = 44100;
    cfg.voices = 200;
    cfg.updatePeriodMs = 5;
  }
  AudioStartupResult Run() { return StartAudioOutput(cfg, synth, dsp, dev); }
  // The StreamCreate line of the synthesizer's calls.
  std::string StreamCalls() {
    std::string out;
    for (const auto& c : synth.Calls())
      if (c.rfind("StreamCreate", 0) == 0 || c.rfind("StreamFree", 0) == 0) out += c + ";";
    return out;
  }
  AudioStartupConfig cfg;
  RecordingSynth synth;
  DspState dsp;
  FakeDevice dev;
};

TEST_F(Startup, DefaultPathRaisesLatencyAndSetsCaption) {
  cfg.outputLatency = 5;  // /L below the device minimum
  cfg.useFloat = true;
  cfg.useSinc = true;
  cfg.channels = 32;
  dev.minLatency = 20;
  const AudioStartupResult r = Run();
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.outputMode, 0);
  // The requested 5 ms gives way to the device's minimum of 20 ms, and the caption and the
  // DefLatency call must carry the raised value too.
  EXPECT_EQ(r.outputLatency, 20);
  EXPECT_EQ(r.caption, "Tavik v1.6.9  (Latency = 20ms)");
  EXPECT_FALSE(r.showAsioButton);
  EXPECT_TRUE(r.floatSamples);
  EXPECT_EQ(dev.log,
            (std::vector<std::string>{"DefInit 44100 5", "DefLatency 20", "DefPlay 1 float"}));
  EXPECT_EQ(StreamCalls(),
            "StreamCreate 32 " + std::to_string(kStreamFloat | kStreamSinc) + " 44100 -> 1;");
  EXPECT_NE(dsp.StereoHandle.load(), 0u);
}

TEST_F(Startup, LowLatencyPathUsesFloatDecodingStreamAtDeviceRate) {
  cfg.outputMode = 1;
  cfg.useFloat = false;  // ignored on this path: JACK carries floats
  cfg.asioDevice = 2;
  dev.deviceRate = 48000;
  const AudioStartupResult r = Run();
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.outputMode, 1);
  EXPECT_TRUE(r.showAsioButton);
  EXPECT_TRUE(r.floatSamples);
  // The device's 48000 Hz wins over the configured 44100 Hz, and both the stream and the device
  // start must use it.
  EXPECT_EQ(r.rate, 48000);
  EXPECT_TRUE(r.caption.empty());
  EXPECT_EQ(dev.log, (std::vector<std::string>{"LLInit 2", "LLStart 1 48000"}));
  EXPECT_EQ(StreamCalls(),
            "StreamCreate 16 " + std::to_string(kStreamDecode | kStreamFloat) + " 48000 -> 1;");
  // 441 samples at 44100 Hz last 441 * 1000 / 44100 = 10 ms. The start-up result's own caption
  // stays empty on this path; this function builds the text from the sample count.
  EXPECT_EQ(LowLatencyCaption("Tavik v1.6.9", 441, 44100), "Tavik v1.6.9  (JACK Latency = 10ms)");
  EXPECT_EQ(LowLatencyText(441, 44100), "   10.00ms");
}

TEST_F(Startup, FallbacksFromLowLatencyWithTheirWarnings) {
  struct Case {
    bool initOk, startOk;
    std::vector<std::string> warnings;
    bool asioButton;
    std::vector<std::string> log;
  };
  // When init fails no low-latency stream has been made, so the default output plays handle 1 and
  // the button stays hidden. When start fails, stream 1 already exists: the device is stopped and
  // then freed before the default output opens, a second stream is created and played as handle 2,
  // and the button stays because init succeeded.
  const Case cases[] = {
      {false,
       true,
       {"JACK 장치 연결에 실패하였습니다. 기본장치에 연결됩니다."},
       false,
       {"LLInit 0", "DefInit 44100 5", "DefLatency 40", "DefPlay 1 16"}},
      {true,
       false,
       {"JACK 구동 실패! 기본장치에 연결됩니다."},
       true,
       {"LLInit 0", "LLStart 1 44100", "LLStop", "LLFree", "DefInit 44100 5", "DefLatency 40",
        "DefPlay 2 16"}},
  };
  for (const Case& c : cases) {
    // New objects for each case: handles count from 1 again and the log holds this case's calls
    // only.
    RecordingSynth s;
    DspState d;
    FakeDevice dv;
    dv.initOk = c.initOk;
    dv.startOk = c.startOk;
    AudioStartupConfig k = cfg;
    k.outputMode = 1;
    const AudioStartupResult r = StartAudioOutput(k, s, d, dv);
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(r.outputMode, 0);
    EXPECT_EQ(r.showAsioButton, c.asioButton);
    EXPECT_EQ(r.caption, "Tavik v1.6.9  (Latency = 40ms)");
    EXPECT_EQ(dv.log, c.log);
    EXPECT_NE(r.stream, 0u);
  }
}

TEST_F(Startup, NoDeviceOrNoStreamStillComesUp) {
  dev.defaultOk = false;
  AudioStartupResult r = Run();
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], NoOutputDeviceWarning("default output: no device"));
  EXPECT_NE(r.warnings[0].find("default output: no device"), std::string::npos);
  EXPECT_NE(r.stream, 0u);  // the stream exists; everything else works, silently

  // Here the device opens but refuses to play, which must also give exactly one warning. Only the
  // beginning of its text is compared.
  FakeDevice playFails;
  playFails.playOk = false;
  r = StartAudioOutput(cfg, synth, dsp, playFails);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].rfind("오디오 출력 장치를 열 수 없습니다.", 0), 0u);

  cfg.outputMode = 7;  // beyond the two paths: the low-latency one
  FakeDevice big;
  r = StartAudioOutput(cfg, synth, dsp, big);
  EXPECT_EQ(r.outputMode, 1);
}

// A synthesizer whose stream cannot be created.
class NoStreamSynth : public RecordingSynth {
 public:
  // 0 is the handle value that means failure, so start-up sees a stream that was never created.
  SynthHandle StreamCreate(int, std::uint32_t, std::uint32_t) override { return 0; }
};

TEST_F(Startup, StreamFailureWarnsOnce) {
  NoStreamSynth s;
  const AudioStartupResult r = StartAudioOutput(cfg, s, dsp, dev);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"bassmidi 초기화 에러"}));
  EXPECT_EQ(r.stream, 0u);
  // The default device is still opened and given its latency, but DefPlay is absent: there is no
  // stream to hand over.
  EXPECT_EQ(dev.log, (std::vector<std::string>{"DefInit 44100 5", "DefLatency 40"}));
}

// The low-latency server changed its rate: the stream is rebuilt at it and the delay keeps its
// time in ms before the output pulls the stream again; a rate the synthesizer refuses leaves
// the output silent rather than playing out of tune.
TEST_F(Startup, ANewServerRateRebuildsTheStreamBeforeItPlaysAgain) {
  dsp.SetDelayParams(48000, 3, 250, 100, 100);
  EXPECT_EQ(FollowLowLatencyRate(dev, synth, 7, dsp), 0);  // nothing changed
  dev.newRate = 44100;
  // Empties the recorded calls so that the next comparison sees only what the rate change caused.
  synth.TakeCalls();
  EXPECT_EQ(FollowLowLatencyRate(dev, synth, 7, dsp), 44100);
  EXPECT_EQ(synth.TakeCalls(), std::vector<std::string>{"StreamSetRate 7 44100"});
  EXPECT_EQ(dev.log, std::vector<std::string>{"RateApplied 44100"});
  // 250 ms at 44100 Hz is 11025 frames. The length in frames has to be recomputed for the new
  // rate, or the echo would drift from its set time.
  EXPECT_EQ(dsp.DelayLengthFrames, 44100 / 4);
  EXPECT_EQ(dsp.DelayTimeMs, 250);

  dev.log.clear();
  dev.newRate = 1000;
  EXPECT_EQ(FollowLowLatencyRate(dev, synth, 7, dsp), 0);
  // A refused rate is not acknowledged to the device, so no RateApplied is logged, and the delay
  // keeps the 11025 frames of the last accepted rate.
  EXPECT_TRUE(dev.log.empty());
  EXPECT_EQ(dsp.DelayLengthFrames, 44100 / 4);
}

TEST(AsioOutputProc, PullsTheStream) {
  RecordingSynth synth;
  AsioOutputContext ctx;
  ctx.synth = &synth;
  ctx.stream = 1;
  // 64 samples of 16 bits are the 128 bytes requested below. The filler 123 makes the zero check
  // meaningful: it passes only if the callback really wrote the whole buffer.
  std::vector<std::int16_t> buf(64, 123);
  EXPECT_EQ(AsioOutputProc(false, 0, buf.data(), 128, &ctx), 128u);
  EXPECT_EQ(buf, std::vector<std::int16_t>(64, 0));
  // A null context must yield 0 bytes instead of being dereferenced.
  EXPECT_EQ(AsioOutputProc(false, 0, buf.data(), 128, nullptr), 0u);

  class Failing : public RecordingSynth {
   public:
    // The synthesizer reports an error as -1. Passed on as an unsigned byte count it would become
    // 4294967295, so the callback has to turn it into 0.
    int ChannelGetData(SynthHandle, void*, std::uint32_t) override { return -1; }
  } failing;
  ctx.synth = &failing;
  EXPECT_EQ(AsioOutputProc(false, 0, buf.data(), 128, &ctx), 0u);
}

}  // namespace
}  // namespace tavik
