#include "audio/backend/audio_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "audio/dsp.h"
#include "audio/recording_synth.h"

namespace tavik {
namespace {

// Without a sound card or sound server every call fails cleanly with a message; with one, the
// default output plays. Either way nothing throws or crashes, and the start-up still makes a
// stream. (JACK output is exercised end to end with a dummy server elsewhere.)
TEST(RtAudioOutput, StartsOrFailsCleanlyWithoutDevices) {
  // No JACK server answers to this name, whatever runs on the machine.
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_DEFAULT_SERVER", "tavik_no_such_server", 1);
  RecordingSynth synth;
  DspState dsp;
  RtAudioOutput out;
  AudioStartupConfig cfg;
  cfg.outputMode = 1;
  cfg.asioDevice = 99;
  const AudioStartupResult r = StartAudioOutput(cfg, synth, dsp, out);
  EXPECT_NE(r.stream, 0u);
  EXPECT_EQ(r.outputMode, 0);
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_EQ(r.warnings[0], kWarnLowLatencyInit);
  if (out.DefaultApiName().empty()) {
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_NE(r.warnings[1].find("Default audio output"), std::string::npos) << r.warnings[1];
  }
  for (const auto& w : r.warnings) std::printf("warning: %s\n", w.c_str());
  EXPECT_EQ(out.LowLatencySamples(), 0);
  out.LowLatencyDeviceNames();                         // may be empty
  RestartLowLatency(out, 99, synth, r.stream, 48000);  // fails silently
  out.DefaultFree();
}

}  // namespace
}  // namespace tavik
