#include "audio/backend/audio_output.h"

#include "audio/backend/jack_audio_output.h"
#include "core/backend/jack_client.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <cstring>

namespace tavik {

namespace {

// Audio thread: one pull of the stream; a short read leaves silence, not old data.
int PullCallback(void* out, void*, unsigned int frames, double, RtAudioStreamStatus,
                 void* user) {
  auto* o = static_cast<RtAudioOutput::Output*>(user);
  const std::uint32_t bytes = frames * o->frameBytes;
  const std::uint32_t got = AsioOutputProc(false, 0, out, bytes, &o->ctx);
  if (got < bytes) std::memset(static_cast<char*>(out) + got, 0, bytes - got);
  return 0;
}

std::unique_ptr<RtAudio> OpenApi(RtAudio::Api api, std::string* error) {
  try {
    auto a = std::make_unique<RtAudio>(api);
    if (a->getCurrentApi() != api) {  // RtAudio falls back to another API when one is missing
      *error = RtAudio::getApiDisplayName(api) + ": not available";
      return nullptr;
    }
    a->showWarnings(false);
    return a;
  } catch (const RtAudioError& e) {
    *error = RtAudio::getApiDisplayName(api) + ": " + e.getMessage();
  } catch (const std::exception& e) {
    *error = RtAudio::getApiDisplayName(api) + ": " + e.what();
  }
  return nullptr;
}

void CloseQuietly(RtAudio* a) {
  if (a == nullptr) return;
  try {
    // Abort rather than drain: a drain waits for the output's callback, which never comes
    // again once a JACK server has gone away or dropped the client, and would hang shut-down.
    if (a->isStreamRunning()) a->abortStream();
  } catch (...) {
  }
  try {
    if (a->isStreamOpen()) a->closeStream();
  } catch (...) {
  }
}

// The default output's APIs, most desktop-like first.
std::vector<RtAudio::Api> DefaultApis() {
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  std::vector<RtAudio::Api> order;
  for (RtAudio::Api a : {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA, RtAudio::LINUX_OSS,
                         RtAudio::UNIX_JACK})
    if (std::find(compiled.begin(), compiled.end(), a) != compiled.end()) order.push_back(a);
  return order;
}

}  // namespace

RtAudioOutput::RtAudioOutput() : jack_(std::make_unique<JackAudioOutput>()) {}

RtAudioOutput::~RtAudioOutput() {
  LowLatencyStop();
  LowLatencyFree();
  DefaultFree();
}

// ---- Low-latency output (JACK) ----

bool RtAudioOutput::LowLatencyInit(int) {
  // One server, one client: the device index of older settings files has nothing to choose.
  if (!jack_->Init()) {
    error_ = jack_->LastError();
    return false;
  }
  return true;
}

int RtAudioOutput::LowLatencyRate() { return jack_->Rate(); }

bool RtAudioOutput::LowLatencyStart(Synth& synth, SynthHandle stream, int) {
  // The stream was made at the server's rate (LowLatencyRate); JACK has no other.
  if (jack_->Start(synth, stream)) return true;
  error_ = jack_->LastError();
  return false;
}

void RtAudioOutput::LowLatencyStop() { jack_->Stop(); }

void RtAudioOutput::LowLatencyFree() { jack_->Free(); }

int RtAudioOutput::LowLatencySamples() { return jack_->LatencySamples(); }

std::vector<std::string> RtAudioOutput::LowLatencyDeviceNames() { return jack_->Destinations(); }

void RtAudioOutput::LowLatencySetOptions(const LowLatencyOptions& o) { jack_->SetOptions(o); }

bool RtAudioOutput::LowLatencyConnect(const std::string& destination) {
  LowLatencyOptions o = jack_->options();
  o.destination = destination;  // kept for "재설정" and the reconnection after a server loss
  jack_->SetOptions(o);
  return jack_->ConnectTo(destination);
}

std::string RtAudioOutput::WatchServer() {
  // The JACK client may exist for the MIDI ports alone.
  auto client = JackClient::Existing();
  return client ? client->Watch() : std::string();
}

// ---- Default output ----

bool RtAudioOutput::DefaultInit(int rate, int) {
  // The update period belongs to the library's own mixer; here the device's callback period
  // follows from the buffer length.
  defaultRate_ = rate;
  error_.clear();
  std::string why;
  for (RtAudio::Api api : DefaultApis()) {
    std::string e;
    auto a = OpenApi(api, &e);
    if (a) {
      try {
        if (a->getDeviceCount() > 0) return true;
        e = RtAudio::getApiDisplayName(api) +
            (api == RtAudio::UNIX_JACK ? ": no server is running" : ": no output device");
      } catch (const RtAudioError& x) {
        e = RtAudio::getApiDisplayName(api) + ": " + x.getMessage();
      }
    }
    why += (why.empty() ? "" : "; ") + e;
  }
  error_ = "Default audio output: " + (why.empty() ? std::string("no audio API") : why);
  return false;
}

int RtAudioOutput::DefaultMinLatencyMs() {
  return 0;  // RtAudio reports no floor; the API adjusts a too-short buffer itself
}

void RtAudioOutput::DefaultSetLatency(int ms) { defaultLatencyMs_ = ms; }

bool RtAudioOutput::DefaultPlay(Synth& synth, SynthHandle stream, bool floatSamples) {
  DefaultFree();
  def_.ctx.synth = &synth;
  def_.ctx.stream = stream;
  def_.frameBytes = 2 * (floatSamples ? sizeof(float) : sizeof(std::int16_t));
  std::string why;
  for (RtAudio::Api api : DefaultApis()) {
    std::string e;
    auto a = OpenApi(api, &e);
    if (a) {
      try {
        if (a->getDeviceCount() == 0)
          throw RtAudioError(api == RtAudio::UNIX_JACK ? "no server is running" : "no output device");
        RtAudio::StreamParameters out;
        out.deviceId = a->getDefaultOutputDevice();
        out.nChannels = 2;
        RtAudio::StreamOptions opts;
        opts.streamName = "Tavik";
        opts.numberOfBuffers = 2;  // the latency is the two buffers together
        unsigned frames = static_cast<unsigned>(
            std::max(32, static_cast<int>(static_cast<long long>(defaultRate_) *
                                          std::max(1, defaultLatencyMs_) / 2000)));
        a->openStream(&out, nullptr, floatSamples ? RTAUDIO_FLOAT32 : RTAUDIO_SINT16,
                      static_cast<unsigned>(defaultRate_), &frames, &PullCallback, &def_, &opts);
        def_.bufferFrames = frames;
        a->startStream();
        def_.audio = std::move(a);
        defaultApi_ = RtAudio::getApiDisplayName(api);
        return true;
      } catch (const RtAudioError& x) {
        e = RtAudio::getApiDisplayName(api) + ": " + x.getMessage();
        CloseQuietly(a.get());
      }
    }
    why += (why.empty() ? "" : "; ") + e;
  }
  error_ = "Default audio output: " + (why.empty() ? std::string("no audio API") : why);
  return false;
}

void RtAudioOutput::DefaultFree() {
  CloseQuietly(def_.audio.get());
  def_.audio.reset();
  defaultApi_.clear();
}

}  // namespace tavik
