// The audio output devices. The default output is the system's default API and device through
// RtAudio (PulseAudio or PipeWire's Pulse server, else ALSA, else a JACK server); the low-latency
// output is JACK itself (JackAudioOutput): the ports "left" and "right" of Tavik's one JACK
// client, whose process callback pulls the synthesizer stream with AsioOutputProc. Both pull the
// stream on the output's own thread.
//
// Without any device the calls fail with LastError naming what was tried; nothing throws.
//
// Both outputs outlive their server. The default output notices a stream whose writes keep
// failing (RtAudio's error callback) or that RtAudio stopped or closed itself; it stops rendering
// at once and lets the stream's thread rest, and WatchServer, on the 500 ms timer, says so once
// and opens the stream again on the same API until the server is back. The JACK side is
// JackClient's watch.
#pragma once

#include <atomic>
#include <cstdint>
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
  int LowLatencyNewRate() override;
  void LowLatencyRateApplied(int rate) override;
  std::vector<std::string> WatchServer() override;

  bool DefaultInit(int rate, int updatePeriodMs) override;
  int DefaultMinLatencyMs() override;
  void DefaultSetLatency(int ms) override;
  bool DefaultPlay(Synth& synth, SynthHandle stream, bool floatSamples) override;
  // Stops and closes the default output (shut-down).
  void DefaultFree();

  std::string LastError() override { return error_; }
  // The name of the API the default output plays through, once it plays ("" before).
  std::string DefaultApiName() const { return defaultApi_; }

  // The stream pulled by an output; public for the RtAudio callbacks.
  struct Output {
    std::unique_ptr<RtAudio> audio;
    AsioOutputContext ctx;
    unsigned frameBytes = 4;
    unsigned bufferFrames = 0;
    // Written by the stream's thread (the RtAudio callbacks), read by the window thread.
    std::atomic<std::uint32_t> errors{0};  // error reports since the stream opened
    std::atomic<bool> failed{false};       // the stream is dead: nothing is rendered any more
    std::atomic<bool> whyWritten{false};   // why[] holds the first report
    char why[200] = {};
    // The stream's thread only.
    std::uint32_t errorsSeen = 0;
    int failingWrites = 0;  // callbacks in a row that followed a failed write
  };

 private:
  bool OpenDefault(int api, std::string* error);  // api: an RtAudio::Api
  std::string WatchDefault();

  Output def_;
  Synth* defSynth_ = nullptr;
  SynthHandle defStream_ = 0;
  bool defFloat_ = false;
  int defApiId_ = 0;      // the RtAudio::Api playing, or lost
  bool defLost_ = false;  // the stream died: reopened on the timer
  std::unique_ptr<JackAudioOutput> jack_;
  int defaultRate_ = 44100;
  int defaultLatencyMs_ = 40;
  std::string defaultApi_;
  std::string error_;
};

}  // namespace tavik
