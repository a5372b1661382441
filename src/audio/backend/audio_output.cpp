#include "audio/backend/audio_output.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

#include "audio/backend/jack_audio_output.h"
#include "core/backend/jack_client.h"

namespace tavik {

namespace {

// A dead stream is one whose writes failed this many times in a row; a single failure is an
// underrun or a hiccup that the next write gets over.
constexpr int kFailedWritesForDead = 3;

// The default output whose stream RtAudio reports errors for. RtAudio's error callback carries
// no user pointer, and there is one default output at a time.
std::atomic<RtAudioOutput::Output*> gReporting{nullptr};

// The stream's thread (or RtAudio's, for errors outside the callback). Copies the first report
// into a fixed buffer: the callback is no place for allocation.
void ErrorCallback(RtAudioError::Type type, const std::string& text) {
  RtAudioOutput::Output* o = gReporting.load(std::memory_order_acquire);
  if (o == nullptr) return;
  if (!o->whyWritten.load(std::memory_order_relaxed)) {
    // RtAudio's "RtApiPulse::callbackEvent: audio write error, ..." without the function name.
    std::size_t from = text.rfind(": ", text.find(','));
    from = from == std::string::npos ? 0 : from + 2;
    const std::size_t n = std::min(text.size() - from, sizeof o->why - 1);
    std::memcpy(o->why, text.data() + from, n);
    o->why[n] = 0;
    o->whyWritten.store(true, std::memory_order_release);
  }
  // Anything worse than a warning: RtAudio has already aborted the stream and ended its thread.
  if (type != RtAudioError::WARNING) o->failed.store(true, std::memory_order_release);
  o->errors.fetch_add(1, std::memory_order_acq_rel);
}

// Audio thread: one pull of the stream; a short read leaves silence, not old data. After a
// failed write the block is silence; once the writes keep failing the stream is dead: 2 asks
// RtAudio to abort it, and its thread sleeps until the window thread closes it, instead of
// rendering into a server that is gone as fast as the failures come back.
int PullCallback(void* out, void*, unsigned int frames, double, RtAudioStreamStatus, void* user) {
  auto* o = static_cast<RtAudioOutput::Output*>(user);
  const std::uint32_t bytes = frames * o->frameBytes;
  const std::uint32_t errors = o->errors.load(std::memory_order_acquire);
  o->failingWrites = errors != o->errorsSeen ? o->failingWrites + 1 : 0;
  o->errorsSeen = errors;
  if (o->failingWrites >= kFailedWritesForDead) o->failed.store(true, std::memory_order_release);
  if (o->failed.load(std::memory_order_acquire) || o->failingWrites > 0) {
    std::memset(out, 0, bytes);
    return o->failed.load(std::memory_order_relaxed) ? 2 : 0;
  }
  // The library calls once per period: the call's time is the period's start on the clock the
  // MIDI input stamps its messages with, so they keep their spacing one period later.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  o->ctx.synth->StreamSetClock(o->ctx.stream,
                               static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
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
  for (RtAudio::Api a :
       {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA, RtAudio::LINUX_OSS, RtAudio::UNIX_JACK})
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

bool RtAudioOutput::LowLatencyStart(Synth& synth, SynthHandle stream, int rate) {
  // The stream was made at the server's rate (LowLatencyRate); JACK has no other.
  if (jack_->Start(synth, stream, rate)) return true;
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

int RtAudioOutput::LowLatencyNewRate() { return jack_->NewRate(); }

void RtAudioOutput::LowLatencyRateApplied(int rate) { jack_->RateApplied(rate); }

std::vector<std::string> RtAudioOutput::WatchServer() {
  std::vector<std::string> warnings;
  // The JACK client (it may exist for the MIDI ports alone) comes back first: on PipeWire the
  // default output's stream is a node named "Tavik" too, and a JACK client opened after it
  // would be renamed ("Tavik-48"), which breaks connections made by name.
  if (auto client = JackClient::Existing())
    if (std::string w = client->Watch(); !w.empty()) warnings.push_back(std::move(w));
  if (std::string w = WatchDefault(); !w.empty()) warnings.push_back(std::move(w));
  return warnings;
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
  defSynth_ = &synth;
  defStream_ = stream;
  defFloat_ = floatSamples;
  std::string why;
  for (RtAudio::Api api : DefaultApis()) {
    std::string e;
    if (OpenDefault(api, &e)) return true;
    why += (why.empty() ? "" : "; ") + e;
  }
  error_ = "Default audio output: " + (why.empty() ? std::string("no audio API") : why);
  return false;
}

bool RtAudioOutput::OpenDefault(int apiId, std::string* error) {
  const auto api = static_cast<RtAudio::Api>(apiId);
  auto a = OpenApi(api, error);
  if (!a) return false;
  Output& o = def_;
  o.ctx.synth = defSynth_;
  o.ctx.stream = defStream_;
  o.frameBytes = 2 * (defFloat_ ? sizeof(float) : sizeof(std::int16_t));
  o.errors = 0;
  o.errorsSeen = 0;
  o.failingWrites = 0;
  o.failed = false;
  o.whyWritten = false;
  o.why[0] = 0;
  gReporting.store(&o, std::memory_order_release);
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
    a->openStream(&out, nullptr, defFloat_ ? RTAUDIO_FLOAT32 : RTAUDIO_SINT16,
                  static_cast<unsigned>(defaultRate_), &frames, &PullCallback, &o, &opts,
                  &ErrorCallback);
    o.bufferFrames = frames;
    a->startStream();  // with an error callback, a failure here is reported, not thrown
    if (!a->isStreamRunning())
      throw RtAudioError(o.whyWritten.load() ? o.why : "the stream did not start");
  } catch (const RtAudioError& x) {
    *error = RtAudio::getApiDisplayName(api) + ": " + x.getMessage();
    CloseQuietly(a.get());
    return false;
  }
  def_.audio = std::move(a);
  defaultApi_ = RtAudio::getApiDisplayName(api);
  defApiId_ = apiId;
  defLost_ = false;
  return true;
}

std::string RtAudioOutput::WatchDefault() {
  if (defLost_) {
    // Only the API that played: while a desktop's sound server is away, its device must not be
    // taken from under it by another API.
    std::string ignored;
    OpenDefault(defApiId_, &ignored);
    return {};
  }
  RtAudio* a = def_.audio.get();
  if (a == nullptr) return {};
  const bool failed = def_.failed.load(std::memory_order_acquire);
  bool gone = false;
  if (failed) {
    // The stream's thread aborts the stream itself (the callback's 2, or RtAudio on an error):
    // no abort from here, which could run into that one. Closing ends the thread wherever it is
    // in that abort (it stops the thread's loop first, then wakes it, then joins it).
    try {
      a->closeStream();
    } catch (...) {
    }
    gone = true;
  } else if (!a->isStreamOpen()) {
    gone = true;  // RtAudio closed it itself (its JACK API does when the server goes)
  } else if (!a->isStreamRunning()) {
    CloseQuietly(a);
    gone = true;
  }
  if (!gone) return {};
  std::string detail = defaultApi_;
  if (def_.whyWritten.load(std::memory_order_acquire) && def_.why[0] != 0)
    detail += std::string(": ") + def_.why;
  gReporting.store(nullptr, std::memory_order_release);
  def_.audio.reset();
  defLost_ = true;
  return std::string(kWarnOutputLost) + "\n" + detail;
}

void RtAudioOutput::DefaultFree() {
  if (def_.audio && def_.failed.load(std::memory_order_acquire)) {
    try {
      def_.audio->closeStream();  // its thread aborts it itself (see WatchDefault)
    } catch (...) {
    }
  }
  CloseQuietly(def_.audio.get());
  def_.audio.reset();
  gReporting.store(nullptr, std::memory_order_release);
  defaultApi_.clear();
  defLost_ = false;
}

}  // namespace tavik
