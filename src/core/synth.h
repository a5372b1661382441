// The synthesizer as the engine sees it: one stream of 16 or 32 MIDI channels that takes numbered
// events, a set of soundfonts, and the stream-level rendering hooks (processors and library effects
// with priorities, pulling rendered data). The engine talks to the synthesizer only through this
// interface; the FluidSynth layer implements it for real and RecordingSynth logs every call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavik {

using SynthHandle =
    std::uint32_t;  // streams, channel outputs, fonts, processors, effects; 0 = none

// Event numbers. Params are 0-127 unless noted.
enum SynthEvent : std::uint32_t {
  kEventNote = 1,  // key + velocity * 256; velocity 0 ends the note
  kEventProgram = 2,
  kEventChannelPressure = 3,
  kEventPitchBend = 4,     // 0-16383, centre 8192
  kEventBendRange = 5,     // semitones
  kEventDrums = 6,         // 0 melodic, 1 drum channel
  kEventFineTune = 7,      // centre 8192
  kEventCoarseTune = 8,    // centre 64
  kEventMasterVolume = 9,  // 0-16383
  kEventBank = 10,
  kEventModulation = 11,
  kEventVolume = 12,
  kEventPan = 13,
  kEventExpression = 14,
  kEventSustain = 15,
  kEventSoundOff = 16,
  kEventResetControllers = 17,
  kEventNotesOff = 18,
  kEventPortamento = 19,
  kEventPortaTime = 20,
  kEventPortaNote = 21,
  kEventMode = 22,  // 0 poly, 1 mono
  kEventReverb = 23,
  kEventChorus = 24,
  kEventCutoff = 25,  // 25-29: 64 = neutral
  kEventResonance = 26,
  kEventRelease = 27,
  kEventAttack = 28,
  kEventDecay = 29,
  kEventReverbMacro = 30,
  kEventChorusMacro = 31,
  kEventReverbTime = 32,
  kEventReverbDelay = 33,
  kEventReverbLowCut = 34,
  kEventReverbHighCut = 35,
  kEventReverbLevel = 36,
  kEventChorusDelay = 37,
  kEventChorusDepth = 38,
  kEventChorusRate = 39,
  kEventChorusFeedback = 40,
  kEventChorusLevel = 41,
  kEventChorusToReverb = 42,
  kEventDrumFineTune = 50,  // 50-57: key + value * 256
  kEventDrumCoarseTune = 51,
  kEventDrumPan = 52,
  kEventDrumReverb = 53,
  kEventDrumChorus = 54,
  kEventDrumCutoff = 55,
  kEventDrumResonance = 56,
  kEventDrumLevel = 57,
  kEventSoftPedal = 60,
  kEventMixLevel = 0x10000,   // 0-200 %, 100 normal
  kEventTranspose = 0x10001,  // 0-200, 100 none
  // 1 = the channel plays, 0 = silenced (mute or another channel's solo): its own output and its
  // reverb and chorus sends fall to nothing within a short ramp; its notes go on unheard.
  kEventGate = 0x10002,
};

// The value a channel parameter holds in a new stream; the engine's channel reset sends the same
// values back, so a reset channel is one that has just started. Events not listed start at 0.
constexpr std::uint32_t ChannelStartValue(std::uint32_t event) {
  switch (event) {
    case kEventPitchBend:
    case kEventFineTune:
      return 8192;
    case kEventBendRange:
      return 2;
    case kEventCoarseTune:
    case kEventPan:
    case kEventCutoff:
    case kEventResonance:
    case kEventRelease:
    case kEventAttack:
    case kEventDecay:
      return 64;
    case kEventMasterVolume:
      return 16383;
    case kEventVolume:
    case kEventTranspose:
      return 100;
    case kEventGate:
      return 1;
    case kEventExpression:
      return 127;
    case kEventReverb:
      return 40;
    default:
      return 0;
  }
}

// The per-key value of a drum setting (events 50-57) on a new drum channel and after a reset.
constexpr std::uint32_t DrumKeyStartValue(std::uint32_t event) {
  switch (event) {
    case kEventDrumPan:
    case kEventDrumReverb:
    case kEventDrumChorus:
      return 128;  // the instrument's own value
    case kEventDrumLevel:
      return 127;
    default:
      return 64;
  }
}

// Stream creation flags.
enum : std::uint32_t {
  kStreamFloat = 0x100,      // 32-bit float samples, else 16-bit integers
  kStreamDecode = 0x200000,  // not played by the default output; pulled with ChannelGetData
  kStreamSinc = 0x800000,    // highest-quality interpolation
};

// Config options, set before the stream is created.
enum : std::uint32_t {
  kConfigMidiCompact = 0x10400,   // 1 = freeing a font drops its samples
  kConfigMidiVoices = 0x10401,    // polyphony
  kConfigMidiAutoFont = 0x10402,  // 1 = automatic font choice
  // 1 = a drum note whose key the kit lacks plays from the standard kit (bank 128, program 0) of
  // the same font list; may change at any time
  kConfigDrumNoteFallback = 0x10410,
};

enum : std::uint32_t {
  kAttribVoicesActive = 0x12004,
  kAttribLateEvents = 0x12100,  // timed events that came after their frame had been rendered
  // On a channel output (StreamGetChannel): the level of the channel's own output, a peak that
  // falls back over a few tenths of a second; 1.0 = full scale.
  kAttribChannelLevel = 0x12200,
};

// Library effect types and the float records FXSetParameters takes.
enum : int {
  kFxParamEq = 7,  // {centre Hz, bandwidth semitones, gain dB}
  kFxReverb = 8,   // {input gain dB, mix dB, time ms, high-frequency time ratio}
};

// Error codes ErrorGetCode reports.
enum : int {
  kSynthOk = 0,
  kSynthErrorFileOpen = 2,   // the file cannot be opened
  kSynthErrorHandle = 5,     // not a valid handle
  kSynthErrorFormat = 41,    // not a valid soundfont
  kSynthErrorParam = 20,     // bad parameter
  kSynthErrorNotAvail = 37,  // no such preset in the font
  kSynthErrorInit = 8,       // the synthesizer could not be created
  kSynthErrorMemory = 1,     // no room left: memory, or too many fonts, streams or processors
  kSynthErrorBusy = 46,      // a whole-font load is already under way on this thread
  kSynthErrorStopped = 50,   // the load was stopped through its LoadWatch
};

// Watches a whole-font load (FontLoadAll) on the thread that runs it.
class LoadWatch {
 public:
  virtual ~LoadWatch() = default;
  // done of total units (bytes or presets, the synthesizer's choice) are loaded; false stops
  // the load. Called often enough that a stop takes effect within a fraction of a second.
  virtual bool Progress(std::uint64_t done, std::uint64_t total) = 0;
};

struct FontEntry {  // one entry of the stream's font list; earlier entries win
  SynthHandle font;
  std::int32_t preset;  // -1 = all presets of the font
  std::int32_t bank;
};

struct FontInfo {
  std::string name;
  std::uint32_t presets = 0;
  std::uint64_t sampleBytes = 0;  // total sample data in the file
  std::uint64_t loadedBytes = 0;  // sample data currently loaded
};

// A processor runs in place on interleaved stereo samples (float, or 16-bit on a 16-bit stream;
// channel outputs are always float) on the audio thread.
using DspProc = void (*)(SynthHandle dsp, SynthHandle channel, void* buffer, std::uint32_t bytes,
                         void* user);

class Synth {
 public:
  virtual ~Synth() = default;

  // Library configuration, before StreamCreate.
  virtual void SetConfig(std::uint32_t option, std::uint32_t value) = 0;

  // Stream: channels 16 or 32. 0 = failure.
  virtual SynthHandle StreamCreate(int channels, std::uint32_t flags, std::uint32_t rate) = 0;
  virtual void StreamFree(SynthHandle stream) = 0;
  // Called from the MIDI and window threads without a lock; must not block or allocate.
  virtual void StreamEvent(SynthHandle stream, int channel, std::uint32_t event,
                           std::uint32_t param) = 0;
  // An event that arrived at `timeNs` (CLOCK_MONOTONIC; 0 = now): while an output pulls the stream
  // with a clock (StreamSetClock), it sounds at the frame of its arrival plus one period, whatever
  // the delivering thread's delay; otherwise as StreamEvent. Same thread rule as StreamEvent.
  virtual void StreamEventAt(SynthHandle stream, std::int64_t /*timeNs*/, int channel,
                             std::uint32_t event, std::uint32_t param) {
    StreamEvent(stream, channel, event, param);
  }
  // The output's thread, just before it pulls a period with ChannelGetData: the time
  // (CLOCK_MONOTONIC) at which that period began. Events that arrived during the previous period
  // are placed in this one at their offsets; 0 = the output keeps no clock.
  virtual void StreamSetClock(SynthHandle /*stream*/, std::int64_t /*periodStartNs*/) {}
  // Current value of an event; used for the reverb and chorus parameters 32-42.
  virtual std::uint32_t StreamGetEvent(SynthHandle stream, int channel, std::uint32_t event) = 0;
  // A handle to one MIDI channel's own output, for per-channel processors.
  virtual SynthHandle StreamGetChannel(SynthHandle stream, int channel) = 0;
  virtual bool StreamSetFonts(SynthHandle stream, const FontEntry* entries, int count) = 0;
  // Rebuilds the stream's synthesizer at another sample rate (the output's device changed its
  // own), keeping the handle, the fonts, every channel's programs, controllers and settings, the
  // effect values and the processors; held keys sound again. No render of the stream may run
  // during the call. False = this synthesizer cannot change its rate (or the rate is invalid).
  virtual bool StreamSetRate(SynthHandle, std::uint32_t) { return false; }
  virtual float ChannelGetAttribute(SynthHandle handle, std::uint32_t attrib) = 0;

  // Soundfonts. FontInit: 0 = failure (missing file, not a soundfont).
  virtual SynthHandle FontInit(const std::string& path, std::uint32_t flags) = 0;
  virtual bool FontFree(SynthHandle font) = 0;
  virtual bool FontCompact(SynthHandle font) = 0;  // 0 = every font
  virtual bool FontSetVolume(SynthHandle font, float volume) = 0;
  virtual bool FontLoad(SynthHandle font, int preset, int bank) = 0;  // preload one preset
  // Loads every sample of the font (loading strategy 2), also before any stream plays from it;
  // 0 or an error code (kSynthErrorStopped when watch stopped it, kSynthErrorMemory when memory
  // cannot hold the font). A synthesizer that loads whole files leaves a font as it was when the
  // load is stopped or fails; this default loads preset by preset, and keeps what it loaded.
  virtual int FontLoadAll(SynthHandle font, LoadWatch* watch);
  // Loading strategies 0 and 1, before the font is handed to a stream: whatever the synthesizer
  // reads of a font before it can play from it, read now, where a watch can stop it (same codes).
  // This default reads nothing ahead; a stop already asked for still counts.
  virtual int FontPrepare(SynthHandle /*font*/, LoadWatch* watch) {
    return watch && !watch->Progress(0, 0) ? kSynthErrorStopped : 0;
  }
  // The same without waiting for the samples: the synthesizer reads and loads them on a thread of
  // its own (false only for a bad handle). Here: at once.
  virtual bool FontLoadLater(SynthHandle font, int preset, int bank) {
    return FontLoad(font, preset, bank);
  }
  virtual int ErrorGetCode() = 0;  // reason of the last failed call on this thread
  virtual bool FontGetInfo(SynthHandle font, FontInfo* info) = 0;
  // Preset name, or false when the font has no such preset. preset -1: does the bank hold any.
  virtual bool FontGetPreset(SynthHandle font, int preset, int bank, std::string* name) = 0;

  // Rendering hooks on a stream or a channel output. Higher priorities run first.
  virtual SynthHandle ChannelSetDSP(SynthHandle handle, DspProc proc, void* user, int priority) = 0;
  virtual bool ChannelRemoveDSP(SynthHandle handle, SynthHandle dsp) = 0;
  virtual SynthHandle ChannelSetFX(SynthHandle handle, int type, int priority) = 0;
  virtual bool FXSetParameters(SynthHandle fx, const float* params, int count) = 0;
  virtual bool FXGetParameters(SynthHandle fx, float* params, int count) = 0;
  virtual bool ChannelRemoveFX(SynthHandle handle, SynthHandle fx) = 0;
  // Renders into buffer (interleaved stereo in the stream's format); bytes produced or -1.
  // Runs every processor and effect attached to the stream and its channels.
  virtual int ChannelGetData(SynthHandle stream, void* buffer, std::uint32_t bytes) = 0;

  // Per-channel outputs: while a tap is set, ChannelGetData also writes each channel's own
  // signal (after its processors, at the master volume, before the shared reverb and chorus)
  // into the tap's planar float buffers, frame for frame with the mix. The caller owns the tap
  // and points its buffers at the current block before each ChannelGetData (same thread).
  // False = this synthesizer has no per-channel outputs.
  struct ChannelTap {
    static constexpr int kMaxChannels = 32;
    float* left[kMaxChannels] = {};
    float* right[kMaxChannels] = {};
    int count = 0;  // channels with buffers
  };
  virtual bool StreamSetChannelTap(SynthHandle, ChannelTap*) { return false; }
};

inline int Synth::FontLoadAll(SynthHandle font, LoadWatch* watch) {
  std::vector<std::pair<int, int>> presets;  // bank, program
  for (int bank = 0; bank <= 128; ++bank) {
    if (!FontGetPreset(font, -1, bank, nullptr)) continue;
    for (int program = 0; program < 128; ++program)
      if (FontGetPreset(font, program, bank, nullptr)) presets.emplace_back(bank, program);
  }
  const std::uint64_t total = presets.size();
  if (watch && !watch->Progress(0, total)) return kSynthErrorStopped;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (!FontLoad(font, presets[i].second, presets[i].first)) return ErrorGetCode();
    if (watch && !watch->Progress(i + 1, total)) return i + 1 < total ? kSynthErrorStopped : 0;
  }
  return 0;
}

}  // namespace tavik
