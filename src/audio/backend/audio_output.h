// The audio output devices. The default output is the system's default API and device through
// RtAudio (PulseAudio or PipeWire's Pulse server, else ALSA, else a JACK server); the low-latency
// output is JACK itself (JackAudioOutput): the ports "left" and "right" of Tavik's one JACK
// client, whose process callback pulls the synthesizer stream with AsioOutputProc. Both pull the
// stream on the output's own thread.
//
// Without any device the calls fail with LastError naming what was tried; nothing throws.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_startup.h"

class RtAudio;

namespace tavik {

class JackAudioOutput;

class RtAudioOutput : public AudioOutputDevice {
 public:
  RtAudioOutput();
  ~RtAudioOutput() override;  // stops and closes both outputs

  bool LowLatencyInit(int device) override;
  int LowLatencyRate() override;
  bool LowLatencyStart(Synth& synth, SynthHandle stream, int rate) override;
  void LowLatencyStop() override;
  void LowLatencyFree() override;
  int LowLatencySamples() override;
  std::vector<std::string> LowLatencyDeviceNames() override;
  void LowLatencySetOptions(const LowLatencyOptions& o) override;
  bool LowLatencyConnect(const std::string& destination) override;
  std::string WatchServer() override;

  bool DefaultInit(int rate, int updatePeriodMs) override;
  int DefaultMinLatencyMs() override;
  void DefaultSetLatency(int ms) override;
  bool DefaultPlay(Synth& synth, SynthHandle stream, bool floatSamples) override;
  // Stops and closes the default output (shut-down).
  void DefaultFree();

  std::string LastError() override { return error_; }
  // The name of the API the default output plays through, once it plays ("" before).
  std::string DefaultApiName() const { return defaultApi_; }

  // The stream pulled by an output; public for the RtAudio callback.
  struct Output {
    std::unique_ptr<RtAudio> audio;
    AsioOutputContext ctx;
    unsigned frameBytes = 4;
    unsigned bufferFrames = 0;
  };

 private:
  Output def_;
  std::unique_ptr<JackAudioOutput> jack_;
  int defaultRate_ = 44100;
  int defaultLatencyMs_ = 40;
  std::string defaultApi_;
  std::string error_;
};

}  // namespace tavik
