#include "audio/backend/audio_output.h"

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

RtAudioOutput::RtAudioOutput() = default;

RtAudioOutput::~RtAudioOutput() {
  LowLatencyStop();
  LowLatencyFree();
  DefaultFree();
}

// ---- Low-latency output (JACK) ----

bool RtAudioOutput::LowLatencyInit(int device) {
  LowLatencyFree();
  low_.audio = OpenApi(RtAudio::UNIX_JACK, &error_);
  if (!low_.audio) return false;
  try {
    const unsigned count = low_.audio->getDeviceCount();
    if (count == 0) {
      error_ = "JACK: no server is running";
    } else if (device < 0 || static_cast<unsigned>(device) >= count) {
      error_ = "JACK: there is no device " + std::to_string(device);
    } else {
      const RtAudio::DeviceInfo info = low_.audio->getDeviceInfo(device);
      if (info.outputChannels >= 2) {
        lowDevice_ = device;
        return true;
      }
      error_ = "JACK: device \"" + info.name + "\" has no stereo output";
    }
  } catch (const RtAudioError& e) {
    error_ = "JACK: " + e.getMessage();
  }
  low_.audio.reset();
  return false;
}

int RtAudioOutput::LowLatencyRate() {
  if (!low_.audio || lowDevice_ < 0) return 0;
  try {
    const RtAudio::DeviceInfo info = low_.audio->getDeviceInfo(lowDevice_);
    if (info.preferredSampleRate > 0) return static_cast<int>(info.preferredSampleRate);
    if (!info.sampleRates.empty()) return static_cast<int>(info.sampleRates.front());
  } catch (const RtAudioError&) {
  }
  return 0;
}

bool RtAudioOutput::LowLatencyStart(Synth& synth, SynthHandle stream, int rate) {
  if (!low_.audio || lowDevice_ < 0) {
    if (error_.empty()) error_ = "JACK: not initialised";
    return false;
  }
  CloseQuietly(low_.audio.get());
  low_.ctx.synth = &synth;
  low_.ctx.stream = stream;
  low_.frameBytes = 2 * sizeof(std::int16_t);
  RtAudio::StreamParameters out;
  out.deviceId = static_cast<unsigned>(lowDevice_);
  out.nChannels = 2;
  out.firstChannel = 0;
  RtAudio::StreamOptions opts;
  opts.streamName = "Tavik";
  unsigned frames = 0;  // the server's period
  try {
    low_.audio->openStream(&out, nullptr, RTAUDIO_SINT16, static_cast<unsigned>(rate), &frames,
                           &PullCallback, &low_, &opts);
    low_.bufferFrames = frames;
    low_.audio->startStream();
    return true;
  } catch (const RtAudioError& e) {
    error_ = "JACK: " + e.getMessage();
  }
  CloseQuietly(low_.audio.get());
  return false;
}

void RtAudioOutput::LowLatencyStop() {
  if (!low_.audio) return;
  try {
    if (low_.audio->isStreamRunning()) low_.audio->abortStream();  // no drain: see CloseQuietly
  } catch (...) {
  }
}

void RtAudioOutput::LowLatencyFree() {
  CloseQuietly(low_.audio.get());
  low_.audio.reset();
  lowDevice_ = -1;
}

int RtAudioOutput::LowLatencySamples() {
  if (!low_.audio || !low_.audio->isStreamOpen()) return 0;
  long latency = 0;
  try {
    latency = low_.audio->getStreamLatency();
  } catch (...) {
  }
  return static_cast<int>(latency > 0 ? latency : low_.bufferFrames);
}

std::vector<std::string> RtAudioOutput::LowLatencyDeviceNames() {
  std::vector<std::string> names;
  std::unique_ptr<RtAudio> probe;
  RtAudio* a = low_.audio.get();
  if (a == nullptr) {
    std::string ignored;
    probe = OpenApi(RtAudio::UNIX_JACK, &ignored);
    a = probe.get();
  }
  if (a == nullptr) return names;
  try {
    const unsigned count = a->getDeviceCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(a->getDeviceInfo(i).name);
  } catch (const RtAudioError&) {
  }
  return names;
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
