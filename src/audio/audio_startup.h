// The output part of the deferred audio start-up: choosing the output path (the low-latency JACK
// output, or the default output with a fallback to it), configuring the synthesizer, creating the
// one stream, the stereo processor for the stream's sample format, and starting the output. The
// warnings are returned for the window to show; nothing here touches a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/relaxed.h"
#include "core/synth.h"

namespace tavik {

struct DspState;

// Warning texts of the start-up.
inline constexpr const char* kWarnLowLatencyInit =
    "JACK 장치 연결에 실패하였습니다. 기본장치에 연결됩니다.";
inline constexpr const char* kWarnLowLatencyStart = "JACK 구동 실패! 기본장치에 연결됩니다.";
inline constexpr const char* kWarnStreamCreate = "bassmidi 초기화 에러";
inline constexpr const char* kWarnNoOutputDevice =
    "오디오 출력 장치를 열 수 없습니다. 소리 없이 계속합니다.";
// Said once when the default output's sound server went away (as JACK's loss is said), with a
// line naming the output's API and what failed.
inline constexpr const char* kWarnOutputLost =
    "오디오 서버와의 연결이 끊어졌습니다. 서버가 다시 실행되면 자동으로 다시 연결합니다.";
// With no usable output device the program runs silently; the detail names the device.
std::string NoOutputDeviceWarning(const std::string& detail);

struct LowLatencyOptions {
  bool autoConnect = true;      // connect to the system's playback at start
  bool channelOutputs = false;  // one stereo output per MIDI channel beside the mix
  int channels = 16;            // MIDI channels of the stream
  std::string destination;      // where the outputs go ("" = the system's playback)
};

// The audio output devices as the start-up sees them. The low-latency side is what the settings
// call ASIO (JACK on this system); the default side is the system's default output.
class AudioOutputDevice {
 public:
  virtual ~AudioOutputDevice() = default;

  // Low-latency output. Init: false = the device cannot be used.
  virtual bool LowLatencyInit(int device) = 0;
  // The device's own rate, which the stream must use; 0 = the device takes any rate.
  virtual int LowLatencyRate() = 0;
  // Stereo pair on output channels 0 and 1, 16-bit samples at `rate`, pulling `stream` of
  // `synth` through AsioOutputProc; then started. False = the device would not start.
  virtual bool LowLatencyStart(Synth& synth, SynthHandle stream, int rate) = 0;
  virtual void LowLatencyStop() = 0;
  virtual void LowLatencyFree() = 0;
  virtual int LowLatencySamples() = 0;  // output latency in samples; 0 when not running
  // The places the low-latency output can play into (on JACK: the clients with audio inputs),
  // read anew on each call.
  virtual std::vector<std::string> LowLatencyDeviceNames() = 0;
  // How the low-latency output connects and which outputs it has; given before LowLatencyInit
  // and kept for restarts.
  virtual void LowLatencySetOptions(const LowLatencyOptions&) {}
  // Connects the running output to `destination` at once ("" = the automatic choice); false
  // when it cannot be reached.
  virtual bool LowLatencyConnect(const std::string& /*destination*/) { return false; }
  // The low-latency server's rate when it changed away from the one the stream was started at
  // (0 otherwise). From then on the output plays silence and leaves the stream alone until
  // LowLatencyRateApplied says the stream renders at that rate.
  virtual int LowLatencyNewRate() { return 0; }
  virtual void LowLatencyRateApplied(int /*rate*/) {}
  // One step of the 500 ms timer: the warnings to show once when a sound server went away (the
  // default output's, the low-latency one); reconnects when it is back.
  virtual std::vector<std::string> WatchServer() { return {}; }

  // Default output. Init: false = no output device at all.
  virtual bool DefaultInit(int rate, int updatePeriodMs) = 0;
  // The smallest buffer the device allows, ms (0 = no floor known).
  virtual int DefaultMinLatencyMs() = 0;
  virtual void DefaultSetLatency(int ms) = 0;
  // Plays `stream` (float or 16-bit samples) on the default device. False = it cannot play.
  virtual bool DefaultPlay(Synth& synth, SynthHandle stream, bool floatSamples) = 0;

  // What went wrong last, naming the device (for the warning).
  virtual std::string LastError() = 0;
};

struct AudioStartupConfig {
  int outputMode = 0;      // 0 default output, 1 low latency (larger values count as 1)
  int outputLatency = -1;  // ms from the command line; -1 = the Latency setting
  int latencySetting = 40;
  int asioDevice = 0;
  int sampleRate = 44100;
  int voices = 128;
  int updatePeriodMs = 10;  // the Interval setting
  bool useFloat = false;
  bool useSinc = false;
  int channels = 16;             // 16, or 32 with two ports
  bool drumNoteFallback = true;  // the DrumNoteFallback setting
  std::string baseCaption;
  bool jackAutoConnect = true;
  bool jackChannelOutputs = false;
  std::string jackDestination;
};

struct AudioStartupResult {
  int outputMode = 0;
  int outputLatency = 0;  // ms, default output
  SynthHandle stream = 0;
  bool floatSamples = false;
  int rate = 44100;  // the rate the stream runs at (a JACK server dictates its own)
  bool showAsioButton = false;
  std::string caption;                // empty on the low-latency path (the timer writes it)
  std::vector<std::string> warnings;  // in the order they are shown
};

// Runs the output start-up: latency, low-latency probe and start with the fallbacks, the
// default output, the stream, the stereo processor, and playing.
AudioStartupResult StartAudioOutput(const AudioStartupConfig& config, Synth& synth, DspState& dsp,
                                    AudioOutputDevice& device);

// The low-latency output again on `device` (the device dialog's restart); results not examined.
void RestartLowLatency(AudioOutputDevice& device, int deviceIndex, Synth& synth, SynthHandle stream,
                       int rate);

// One step of the 500 ms timer for a low-latency server that changed its rate: the stream's
// synthesizer is rebuilt at the new rate with every channel's state, the delay keeps its time in
// ms, and the output plays again. Returns the new rate, 0 when nothing changed or the stream
// cannot follow (the output then stays silent rather than play out of tune).
int FollowLowLatencyRate(AudioOutputDevice& device, Synth& synth, SynthHandle stream,
                         DspState& dsp);

// Caption with the low-latency output's latency in whole ms, and the dialog's latency text.
std::string LowLatencyCaption(const std::string& baseCaption, int samples, int rate);
std::string LowLatencyText(int samples, int rate);  // "%8.2fms"

// The low-latency output's fill procedure: renders `length` bytes of the stream into `buffer`
// and returns the bytes written, 0 on failure. `user` is an AsioOutputContext. Runs on the
// output's thread: one pull of the stream, nothing else.
struct AsioOutputContext {
  Synth* synth = nullptr;
  Relaxed<SynthHandle> stream{0};
};
std::uint32_t AsioOutputProc(bool input, int channel, void* buffer, std::uint32_t length,
                             void* user);

}  // namespace tavik
