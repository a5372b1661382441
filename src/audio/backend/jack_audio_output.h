// The low-latency output on JACK: the audio outputs "left" and "right" of Tavik's one JACK
// client (JackClient), and with per-channel outputs on, "ch01_left", "ch01_right", ... one pair
// per MIDI channel. The client's process callback pulls the synthesizer stream through
// AsioOutputProc at the server's rate and period.
//
// The period may change between any two cycles: each cycle renders in blocks of a buffer
// allocated once, whatever its length. The rate may change too: the stream was made for one
// rate, and at another it would play out of tune and at the wrong speed, so from the cycle the
// server reports a new rate until the stream is rebuilt for it (NewRate, RateApplied) the
// outputs carry silence.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_startup.h"
#include "core/backend/jack_client.h"

namespace tavik {

class JackAudioOutput : public JackClient::User {
 public:
  JackAudioOutput();
  ~JackAudioOutput() override;

  void SetOptions(const LowLatencyOptions& o) { options_ = o; }
  const LowLatencyOptions& options() const { return options_; }
  // Opens Tavik's client; false (LastError) without a server.
  bool Init();
  int Rate() const;
  // Registers the ports, starts pulling `stream` (made for `rate`; 0 = the server's) and
  // connects the outputs.
  bool Start(Synth& synth, SynthHandle stream, int rate = 0);
  // The server's rate when it is no longer the one the stream was made for, else 0. Once this
  // returns a rate no cycle pulls the stream until RateApplied says it plays at the new rate.
  int NewRate();
  void RateApplied(int rate);
  // Stops pulling the stream (the ports stay, silent).
  void Stop();
  // Unregisters the ports and lets the client go.
  void Free();
  // Output latency in samples: the server's playback latency of our ports plus one period.
  int LatencySamples() const;
  // Clients with audio input ports other than Tavik, in the server's order.
  std::vector<std::string> Destinations() const;
  // Connects the main outputs to `client`'s first two audio inputs ("" = the physical playback
  // ports) instead of what they were connected to by us before.
  bool ConnectTo(const std::string& client);
  std::string LastError() const { return error_; }
  bool Running() const { return running_; }

  // JackClient::User
  void Reattach(jack_client_t* client) override;
  void Detach() override;

  static std::string ChannelPortName(int channel, bool right);  // "ch01_left"

 private:
  static void Process(jack_nframes_t frames, void* arg);
  bool RegisterPorts(jack_client_t* c);

  LowLatencyOptions options_;
  std::shared_ptr<JackClient> jack_;
  jack_client_t* client_ = nullptr;
  AsioOutputContext ctx_;
  SynthHandle stream_ = 0;
  std::atomic<jack_port_t*> main_[2] = {nullptr, nullptr};
  // Per-channel outputs, [channel][side]; only with channelOutputs.
  std::atomic<jack_port_t*> chan_[Synth::ChannelTap::kMaxChannels][2] = {};
  std::atomic<int> chanCount_{0};
  Synth::ChannelTap tap_;   // process thread only, once installed
  std::vector<float> pcm_;  // the stream's interleaved block, sized once at construction
  // Ports of others we connected our main outputs to (to undo on a new choice).
  std::vector<std::pair<std::string, std::string>> ourConnections_;
  std::string error_;
  std::atomic<bool> running_{false};          // pulling the stream (else the ports carry silence)
  std::atomic<std::uint32_t> streamRate_{0};  // the rate the stream renders at
};

}  // namespace tavik
