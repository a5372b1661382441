// An audio output that plays nothing, for sessions in tests: the low-latency (JACK) path works
// unless told otherwise and reports 256 samples at 48 kHz; stops are counted.
#pragma once

#include <string>
#include <vector>

#include "audio/audio_startup.h"

namespace tavik::testing {

class QuietOutput : public AudioOutputDevice {
 public:
  bool lowLatencyWorks = true;
  std::vector<std::string> lowLatencyDevices = {"jack"};
  int stops = 0;

  bool LowLatencyInit(int) override { return lowLatencyWorks; }
  int LowLatencyRate() override { return 48000; }
  bool LowLatencyStart(Synth&, SynthHandle, int) override { return lowLatencyWorks; }
  void LowLatencyStop() override { ++stops; }
  void LowLatencyFree() override {}
  int LowLatencySamples() override { return 256; }
  std::vector<std::string> LowLatencyDeviceNames() override { return lowLatencyDevices; }
  bool DefaultInit(int, int) override { return true; }
  int DefaultMinLatencyMs() override { return 0; }
  void DefaultSetLatency(int) override {}
  bool DefaultPlay(Synth&, SynthHandle, bool) override { return true; }
  std::string LastError() override { return "quiet"; }
};

}  // namespace tavik::testing
