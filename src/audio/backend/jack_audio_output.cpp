#include "audio/backend/jack_audio_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/jack_dialog_model.h"

namespace tavik {

namespace {

constexpr std::size_t kBlockFrames = 8192;  // larger periods are rendered in pieces

std::vector<std::string> PortNames(jack_client_t* c, unsigned long flags) {
  std::vector<std::string> names;
  const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
  if (ports) {
    for (int i = 0; ports[i]; ++i) names.emplace_back(ports[i]);
    jack_free(ports);
  }
  return names;
}

}  // namespace

JackAudioOutput::JackAudioOutput() : pcm_(2 * kBlockFrames, 0.0f) {}

JackAudioOutput::~JackAudioOutput() { Free(); }

std::string JackAudioOutput::ChannelPortName(int channel, bool right) {
  char name[32];
  std::snprintf(name, sizeof name, "ch%02d_%s", channel + 1, right ? "right" : "left");
  return name;
}

bool JackAudioOutput::Init() {
  if (client_) return true;
  auto jack = JackClient::Shared();
  if (!jack->Open(&error_)) return false;
  jack_ = std::move(jack);
  client_ = jack_->client();
  return true;
}

int JackAudioOutput::Rate() const {
  return client_ ? static_cast<int>(jack_get_sample_rate(client_)) : 0;
}

bool JackAudioOutput::RegisterPorts(jack_client_t* c) {
  auto reg = [&](const std::string& name) {
    return jack_port_register(c, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  };
  // The main pair first, so port listings show it before the channel outputs.
  if (!main_[0].load()) main_[0].store(reg("left"));
  if (!main_[1].load()) main_[1].store(reg("right"));
  if (options_.channelOutputs) {
    const int n = std::clamp(options_.channels, 0, Synth::ChannelTap::kMaxChannels);
    for (int ch = 0; ch < n; ++ch)
      for (int side = 0; side < 2; ++side)
        if (!chan_[ch][side].load()) chan_[ch][side].store(reg(ChannelPortName(ch, side == 1)));
    chanCount_ = n;
  }
  if (!main_[0].load() || !main_[1].load()) {
    error_ = "JACK: the outputs \"left\" and \"right\" could not be registered";
    return false;
  }
  return true;
}

bool JackAudioOutput::Start(Synth& synth, SynthHandle stream, int rate) {
  if (!client_ || !jack_) {
    if (error_.empty()) error_ = "JACK: not initialised";
    return false;
  }
  if (!RegisterPorts(client_)) return false;
  ctx_.synth = &synth;
  ctx_.stream = stream;
  stream_ = stream;
  if (chanCount_ > 0 && stream != 0) synth.StreamSetChannelTap(stream, &tap_);
  streamRate_ = rate > 0 ? static_cast<std::uint32_t>(rate) : jack_->Rate();
  running_ = true;
  jack_->SetUser(JackClient::kAudioSlot, this, &JackAudioOutput::Process, this);
  // An explicit destination is the user's choice; the physical ports only with auto-connect.
  if (!options_.destination.empty() && ConnectTo(options_.destination)) {
  } else if (options_.autoConnect) {
    ConnectTo("");
  }
  jack_->Snapshot();
  return true;
}

bool JackAudioOutput::ConnectTo(const std::string& destination) {
  if (!client_ || !main_[0].load() || !main_[1].load()) return false;
  for (const auto& [from, to] : ourConnections_) jack_disconnect(client_, from.c_str(), to.c_str());
  ourConnections_.clear();
  std::vector<std::string> targets;
  if (destination.empty()) {
    targets = PortNames(client_, JackPortIsInput | JackPortIsPhysical);
  } else {
    for (const std::string& p : PortNames(client_, JackPortIsInput))
      if (ClientOfPort(p) == destination) targets.push_back(p);
  }
  if (targets.empty()) return false;
  bool any = false;
  for (int side = 0; side < 2; ++side) {
    const std::string from = jack_port_name(main_[side].load());
    const std::string& to = targets[std::min<std::size_t>(side, targets.size() - 1)];
    const int r = jack_connect(client_, from.c_str(), to.c_str());
    if (r == 0 || r == EEXIST) {
      ourConnections_.emplace_back(from, to);
      any = true;
    }
  }
  if (any) jack_->Snapshot();
  return any;
}

void JackAudioOutput::Stop() {
  if (!jack_ || !running_) return;
  // The ports stay registered until Free and carry silence: an output port whose owner writes
  // nothing would repeat its old buffer.
  running_ = false;
  jack_->WaitCycle();  // no pull of the stream after this
  if (ctx_.synth && stream_ != 0 && chanCount_ > 0)
    ctx_.synth->StreamSetChannelTap(stream_, nullptr);
}

void JackAudioOutput::Free() {
  if (!jack_) return;
  Stop();
  jack_port_t* ports[2 + 2 * Synth::ChannelTap::kMaxChannels] = {};
  int n = 0;
  for (auto& p : main_) ports[n++] = p.exchange(nullptr);
  for (auto& pair : chan_)
    for (auto& p : pair) ports[n++] = p.exchange(nullptr);
  jack_->RemoveUser(JackClient::kAudioSlot);
  if (client_ && !jack_->Lost())
    for (int i = 0; i < n; ++i)
      if (ports[i]) jack_port_unregister(client_, ports[i]);
  ourConnections_.clear();
  chanCount_ = 0;
  client_ = nullptr;
  jack_.reset();  // the last holder closes the client
}

int JackAudioOutput::NewRate() {
  if (!jack_ || !running_) return 0;
  const std::uint32_t rate = jack_->Rate();
  if (rate == 0 || rate == streamRate_.load()) return 0;
  // Cycles that start from now on see the new rate and leave the stream alone; one that was
  // already pulling at the old rate ends first.
  jack_->WaitCycle();
  return static_cast<int>(rate);
}

void JackAudioOutput::RateApplied(int rate) {
  streamRate_.store(static_cast<std::uint32_t>(rate), std::memory_order_release);
}

int JackAudioOutput::LatencySamples() const {
  jack_port_t* p = main_[0].load();
  if (!client_ || !p || !running_) return 0;
  jack_latency_range_t range{};
  jack_port_get_latency_range(p, JackPlaybackLatency, &range);
  return static_cast<int>(range.max + jack_->Period());
}

std::vector<std::string> JackAudioOutput::Destinations() const {
  if (!client_) return {};
  return DestinationClients(PortNames(client_, JackPortIsInput), jack_get_client_name(client_));
}

void JackAudioOutput::Reattach(jack_client_t* client) {
  client_ = client;
  RegisterPorts(client);  // JackClient restores the connections
}

void JackAudioOutput::Detach() {
  for (auto& p : main_) p.store(nullptr);
  for (auto& pair : chan_)
    for (auto& p : pair) p.store(nullptr);
  client_ = nullptr;
}

// JACK's process thread: one pull of the stream per block, split into JACK's two float ports.
void JackAudioOutput::Process(jack_nframes_t frames, void* arg) {
  auto* self = static_cast<JackAudioOutput*>(arg);
  jack_port_t* lp = self->main_[0].load(std::memory_order_acquire);
  jack_port_t* rp = self->main_[1].load(std::memory_order_acquire);
  if (!lp || !rp) return;
  auto* left = static_cast<float*>(jack_port_get_buffer(lp, frames));
  auto* right = static_cast<float*>(jack_port_get_buffer(rp, frames));
  float* chL[Synth::ChannelTap::kMaxChannels];
  float* chR[Synth::ChannelTap::kMaxChannels];
  int channels = self->chanCount_;
  for (int c = 0; c < channels; ++c) {
    jack_port_t* a = self->chan_[c][0].load(std::memory_order_acquire);
    jack_port_t* b = self->chan_[c][1].load(std::memory_order_acquire);
    if (!a || !b) {
      channels = 0;
      break;
    }
    chL[c] = static_cast<float*>(jack_port_get_buffer(a, frames));
    chR[c] = static_cast<float*>(jack_port_get_buffer(b, frames));
  }
  // ctx_ is written before running_ is set, so it is complete once running_ reads true. A stream
  // made for another rate than the server's plays nothing until it is rebuilt.
  const bool pull = self->running_.load(std::memory_order_acquire) &&
                    self->streamRate_.load(std::memory_order_acquire) == self->jack_->Rate();
  if (!pull) {
    std::memset(left, 0, frames * sizeof(float));
    std::memset(right, 0, frames * sizeof(float));
    for (int c = 0; c < channels; ++c) {
      std::memset(chL[c], 0, frames * sizeof(float));
      std::memset(chR[c], 0, frames * sizeof(float));
    }
    return;
  }
  Synth::ChannelTap& tap = self->tap_;
  float* pcm = self->pcm_.data();
  self->ctx_.synth->StreamSetClock(self->ctx_.stream, self->jack_->CycleStartNs());
  for (jack_nframes_t done = 0; done < frames;) {
    const jack_nframes_t n = std::min<jack_nframes_t>(frames - done, kBlockFrames);
    for (int c = 0; c < channels; ++c) {
      tap.left[c] = chL[c] + done;
      tap.right[c] = chR[c] + done;
    }
    tap.count = channels;
    // The stream is made of floats for JACK: the mix arrives as rendered.
    const std::uint32_t bytes = n * 2 * sizeof(float);
    const std::uint32_t got = AsioOutputProc(false, 0, pcm, bytes, &self->ctx_) / 8;
    for (jack_nframes_t i = 0; i < got; ++i) {
      left[done + i] = pcm[2 * i];
      right[done + i] = pcm[2 * i + 1];
    }
    // A short read leaves silence, not old data.
    for (jack_nframes_t i = got; i < n; ++i) left[done + i] = right[done + i] = 0.0f;
    for (int c = 0; c < channels && got < n; ++c) {
      std::memset(chL[c] + done + got, 0, (n - got) * sizeof(float));
      std::memset(chR[c] + done + got, 0, (n - got) * sizeof(float));
    }
    done += n;
  }
}

}  // namespace tavik
