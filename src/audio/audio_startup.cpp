/*
 * Sets up sound output, trying the low-latency device first when configured and dropping to the
 * default one when its init or start fails. The mode in the result steers this: setting it to 0
 * lets the default block run in the same pass. Failures add warnings and the start-up goes on,
 * even without a stream. The other functions serve the running output: restarting it, following a
 * changed server rate, formatting its latency and filling its buffers.
 */
#include "audio/audio_startup.h"

#include <cstdio>

#include "audio/dsp.h"

namespace tavik {

std::string NoOutputDeviceWarning(const std::string& detail) {
  std::string text = kWarnNoOutputDevice;
  if (!detail.empty()) text += "\n" + detail;
  return text;
}

namespace {

void ConfigureSynth(Synth& synth, int voices, bool drumNoteFallback) {
  synth.SetConfig(kConfigMidiAutoFont, 1);
  synth.SetConfig(kConfigMidiCompact, 1);
  synth.SetConfig(kConfigMidiVoices, static_cast<std::uint32_t>(voices));
  synth.SetConfig(kConfigDrumNoteFallback, drumNoteFallback ? 1u : 0u);
}

}  // namespace

AudioStartupResult StartAudioOutput(const AudioStartupConfig& c, Synth& synth, DspState& dsp,
                                    AudioOutputDevice& device) {
  AudioStartupResult r;
  r.outputLatency = c.outputLatency < 0 ? c.latencySetting : c.outputLatency;
  // Only the two paths exist; a larger number from a hand-edited file means the low-latency one
  // (otherwise no stream would be made at all).
  r.outputMode = c.outputMode > 1 ? 1 : c.outputMode;
  r.rate = c.sampleRate;

  if (r.outputMode > 0) {
    LowLatencyOptions o;
    o.autoConnect = c.jackAutoConnect;
    o.channelOutputs = c.jackChannelOutputs;
    o.channels = c.channels;
    o.destination = c.jackDestination;
    device.LowLatencySetOptions(o);
  }
  if (r.outputMode > 0 && !device.LowLatencyInit(c.asioDevice)) {
    r.warnings.push_back(kWarnLowLatencyInit);
    r.outputMode = 0;
  }

  if (r.outputMode == 1) {
    r.showAsioButton = true;
    ConfigureSynth(synth, c.voices, c.drumNoteFallback);
    const int deviceRate = device.LowLatencyRate();
    // A device rate of 0 leaves the configured rate in force.
    if (deviceRate > 0) r.rate = deviceRate;
    // JACK carries floats: the device pulls float samples whatever UseFloat says.
    r.floatSamples = true;
    // A decoding stream plays nothing by itself; the device pulls its data through AsioOutputProc.
    const std::uint32_t flags = kStreamDecode | kStreamFloat | (c.useSinc ? kStreamSinc : 0u);
    r.stream = synth.StreamCreate(c.channels, flags, static_cast<std::uint32_t>(r.rate));
    if (r.stream == 0) r.warnings.push_back(kWarnStreamCreate);
    if (!device.LowLatencyStart(synth, r.stream, r.rate)) {
      r.warnings.push_back(kWarnLowLatencyStart);
      // Stopped and freed before the stream is, so the output can't pull a freed handle.
      device.LowLatencyStop();
      device.LowLatencyFree();
      r.outputMode = 0;
      // The decoding stream is of no further use; the default path makes its own.
      if (r.stream != 0) synth.StreamFree(r.stream);
      r.stream = 0;
      // Undoes a rate taken from the device: with 44100 configured and a 48000 server, the result
      // says 44100 again.
      r.rate = c.sampleRate;
    }
  }

  bool deviceOk = true;
  if (r.outputMode == 0) {
    deviceOk = device.DefaultInit(c.sampleRate, c.updatePeriodMs);
    ConfigureSynth(synth, c.voices, c.drumNoteFallback);
    if (deviceOk) {
      const int minMs = device.DefaultMinLatencyMs();
      // A floor of 60 ms raises a setting of 40 to 60, which the caption then shows; a floor of 0
      // changes nothing.
      if (minMs > r.outputLatency) r.outputLatency = minMs;
      device.DefaultSetLatency(r.outputLatency);
    }
    r.floatSamples = c.useFloat;
    const std::uint32_t flags = (c.useFloat ? kStreamFloat : 0u) | (c.useSinc ? kStreamSinc : 0u);
    r.stream = synth.StreamCreate(c.channels, flags, static_cast<std::uint32_t>(c.sampleRate));
    if (r.stream == 0) r.warnings.push_back(kWarnStreamCreate);
    r.caption = c.baseCaption + "  (Latency = " + std::to_string(r.outputLatency) + "ms)";
  }

  // Waits until here because a fallback may have replaced both the stream and its sample format.
  dsp.InstallStereoEnhancer(synth, r.stream, r.floatSamples);

  if (r.outputMode == 0 && r.stream != 0) {
    // A failed init skips DefaultPlay, so either failure gives one warning, with the device's own
    // last error.
    if (!deviceOk || !device.DefaultPlay(synth, r.stream, r.floatSamples))
      r.warnings.push_back(NoOutputDeviceWarning(device.LastError()));
  } else if (r.outputMode == 0 && !deviceOk) {
    r.warnings.push_back(NoOutputDeviceWarning(device.LastError()));
  }
  return r;
}

void RestartLowLatency(AudioOutputDevice& device, int deviceIndex, Synth& synth, SynthHandle stream,
                       int rate) {
  device.LowLatencyStop();
  device.LowLatencyFree();
  // A failed init leaves the low-latency output stopped; there is no fallback to the default one
  // here.
  if (device.LowLatencyInit(deviceIndex)) device.LowLatencyStart(synth, stream, rate);
}

int FollowLowLatencyRate(AudioOutputDevice& device, Synth& synth, SynthHandle stream,
                         DspState& dsp) {
  const int rate = device.LowLatencyNewRate();
  if (rate <= 0 || stream == 0) return 0;
  // The stream changes first: if it refuses, the delay keeps its old rate and the device is never
  // told to resume.
  if (!synth.StreamSetRate(stream, static_cast<std::uint32_t>(rate))) return 0;
  dsp.SetDelayParams(rate, dsp.DelayType, dsp.DelayTimeMs, dsp.DelayLevel,
                     dsp.DelayFeedbackPercent);
  device.LowLatencyRateApplied(rate);
  return rate;
}

std::string LowLatencyCaption(const std::string& baseCaption, int samples, int rate) {
  const std::uint32_t scaled = static_cast<std::uint32_t>(samples) * 1000u;
  // Whole ms, rounded down: 256 samples at 48000 give 256000 / 48000 = 5. A rate of 0 shows 0.
  const std::uint32_t ms = rate > 0 ? scaled / static_cast<std::uint32_t>(rate) : 0;
  return baseCaption + "  (JACK Latency = " + std::to_string(ms) + "ms)";
}

std::string LowLatencyText(int samples, int rate) {
  const std::uint32_t scaled = static_cast<std::uint32_t>(samples) * 1000u;
  const double ms = rate > 0 ? static_cast<double>(scaled) / rate : 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%8.2fms", ms);
  return buf;
}

std::uint32_t AsioOutputProc(bool, int, void* buffer, std::uint32_t length, void* user) {
  auto* ctx = static_cast<AsioOutputContext*>(user);
  if (ctx == nullptr || ctx->synth == nullptr) return 0;
  const int got = ctx->synth->ChannelGetData(ctx->stream, buffer, length);
  // A negative result must not reach the cast, where -1 would become 4294967295 bytes.
  return got < 0 ? 0u : static_cast<std::uint32_t>(got);
}

}  // namespace tavik
