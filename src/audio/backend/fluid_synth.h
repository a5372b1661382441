// The synthesizer layer over libfluidsynth: implements Synth for real.
//
// What FluidSynth lacks is added here:
// - one output per MIDI channel (one FluidSynth audio group per channel), so a processor runs on
//   a channel's own signal; our mixer sums the channels with their gains (mix level x volume of
//   the font the channel's preset comes from), then adds the reverb and chorus returns, then
//   applies the master volume and runs the stream's processors and effects;
// - the font entry list (earlier entries win) and the bank 0 / kit 0 fallback, resolved here
//   before a program is selected in FluidSynth; transpose; per-key drum parameters applied to
//   the voices a drum note starts; drum keys the kit lacks played from the standard kit
//   (drum_fallback.h);
// - reverb and chorus parameter events with GS/XG macros whose values can be read back
//   (fluid_effects.h documents the mapping);
// - resonance that raises a peak at the cutoff and keeps the pass band: FluidSynth's SoundFont
//   filter lowers the pass band by half the added Q, which a stream that adds resonance makes up
//   for per channel and per drum voice out of a headroom in FluidSynth's gain
//   (kResonanceHeadroomCb in fluid_synth_internal.h);
// - soundfont validation, preset names and loaded-sample accounting from our own SF2 reader.
//
// Threads. Events come from the engine's owner thread (and from the window thread for a few
// settings) while the audio thread renders. FluidSynth's own API lock is off: every call into
// FluidSynth's API is made with the stream's event lock (Stream::calls) held, and FluidSynth
// hands voice work to its renderer through a queue the audio thread drains without a lock.
// While an output pulls the stream with a clock (StreamSetClock), the events of a performance
// (notes, controllers, bends, sound settings, program selections) wait in a lock-free queue with
// their arrival times, and the audio thread applies each at the start of the FluidSynth block (64
// frames) that holds its frame, one period after it arrived; it only ever tries the event lock, so
// rendering never waits: when a font is being attached, the events wait for the next block.
// Resets and effect-unit settings go to FluidSynth on the calling thread instead, after what
// waits. Presets are pinned before FluidSynth selects them, so no sample is loaded or freed inside
// a call on the audio thread: a program selection whose preset is not in memory, and the later
// events of its channel, are handed to the layer's worker thread, which reads the samples ahead,
// loads the preset and applies them while the other channels play on. A drum note whose kit lacks
// the key is handed to the worker too, which plays it from the standard kit.
// Everything this layer keeps for itself (channel programs, gains, drum key tables, effect values,
// the font entry list) is atomic words or immutable snapshots published through an atomic pointer.
// Every call that touches a stream or a font from outside the management mutex (events,
// rendering) is a reader of the layer's Reclaimer: a freed stream is deleted once none is left,
// replaced entry lists and freed fonts once none can hold them. Font and stream management
// (FontInit, StreamSetFonts, FontFree, ChannelSetDSP...) also take a management mutex that neither
// the event calls nor the audio thread ever take. FontLoadAll and FontPrepare load a font aside
// (fluid_aside.cpp): FluidSynth reads it in an instance of its own, on a thread of its own, with
// no lock of the layer held, and the management calls move the finished font into a stream.
#pragma once

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/backend/sf2_reader.h"
#include "audio/fx_chain.h"
#include "core/reclaim.h"
#include "core/relaxed.h"
#include "core/synth.h"

namespace tavik {

constexpr std::int64_t kNextPeriod = std::int64_t{1} << 40;

// The frame of the current period at which an event that arrived at `t` sounds: its offset into
// the previous period (an event is heard one period after it arrived, at the same place in the
// period). t 0, or no clock: at once (a negative frame); an event that arrived during the current
// period gives a frame at or past the period's end and waits.
inline std::int64_t EventFrame(std::int64_t t, std::int64_t prevPeriodStart,
                               std::int64_t periodStart, std::uint32_t rate) {
  if (t == 0 || prevPeriodStart == 0 || periodStart <= prevPeriodStart) return -1;
  if (t >= periodStart) return kNextPeriod;    // arrived during this period
  const std::int64_t d = t - prevPeriodStart;  // negative: older than one period, late
  return (d * static_cast<std::int64_t>(rate) + (d >= 0 ? 500000000 : -500000000)) / 1000000000;
}

// A clock older than this says the output stopped pulling (server gone, stream stopped).
constexpr std::int64_t kLiveWindowNs = 250000000;

namespace fluid_detail {
struct TimedEvent;
class TimedEventQueue;
}  // namespace fluid_detail

class FluidSynthLayer : public Synth {
 public:
  static constexpr int kMaxStreams = 8;
  static constexpr int kMaxFonts = 1024;
  static constexpr std::uint32_t kMaxBlock = 256;  // frames rendered per FluidSynth call

  FluidSynthLayer();
  ~FluidSynthLayer() override;
  FluidSynthLayer(const FluidSynthLayer&) = delete;
  FluidSynthLayer& operator=(const FluidSynthLayer&) = delete;

  void SetConfig(std::uint32_t option, std::uint32_t value) override;
  SynthHandle StreamCreate(int channels, std::uint32_t flags, std::uint32_t rate) override;
  void StreamFree(SynthHandle stream) override;
  void StreamEvent(SynthHandle stream, int channel, std::uint32_t event,
                   std::uint32_t param) override;
  void StreamEventAt(SynthHandle stream, std::int64_t timeNs, int channel, std::uint32_t event,
                     std::uint32_t param) override;
  void StreamSetClock(SynthHandle stream, std::int64_t periodStartNs) override;
  std::uint32_t StreamGetEvent(SynthHandle stream, int channel, std::uint32_t event) override;
  SynthHandle StreamGetChannel(SynthHandle stream, int channel) override;
  bool StreamSetFonts(SynthHandle stream, const FontEntry* entries, int count) override;
  bool StreamSetRate(SynthHandle stream, std::uint32_t rate) override;
  float ChannelGetAttribute(SynthHandle handle, std::uint32_t attrib) override;
  SynthHandle FontInit(const std::string& path, std::uint32_t flags) override;
  bool FontFree(SynthHandle font) override;
  bool FontCompact(SynthHandle font) override;
  bool FontSetVolume(SynthHandle font, float volume) override;
  bool FontLoad(SynthHandle font, int preset, int bank) override;
  // The whole file in one read, the way FluidSynth loads a font without dynamic sample loading
  // (loading preset by preset costs FluidSynth a look through every sample loaded so far, for
  // each sample: time that grows with the square of the font). The read runs off every lock of
  // the layer, in a FluidSynth instance of its own; streams that hold the font then swap their
  // copy for the whole one (voices still playing the old one finish on it). Progress is in bytes
  // of sample data; a stop, or memory that cannot hold the samples, leaves the font as it was.
  int FontLoadAll(SynthHandle font, LoadWatch* watch) override;
  // FluidSynth's reading of the font's tables, in an instance of its own off every lock (seconds
  // for a font with thousands of instruments, which the stream's event lock would otherwise be
  // held for): the hand-over then takes the font at once. Stoppable like FontLoadAll.
  int FontPrepare(SynthHandle font, LoadWatch* watch) override;
  bool FontLoadLater(SynthHandle font, int preset, int bank) override;
  int ErrorGetCode() override;
  bool FontGetInfo(SynthHandle font, FontInfo* info) override;
  bool FontGetPreset(SynthHandle font, int preset, int bank, std::string* name) override;
  SynthHandle ChannelSetDSP(SynthHandle handle, DspProc proc, void* user, int priority) override;
  bool ChannelRemoveDSP(SynthHandle handle, SynthHandle dsp) override;
  SynthHandle ChannelSetFX(SynthHandle handle, int type, int priority) override;
  bool FXSetParameters(SynthHandle fx, const float* params, int count) override;
  bool FXGetParameters(SynthHandle fx, float* params, int count) override;
  bool ChannelRemoveFX(SynthHandle handle, SynthHandle fx) override;
  int ChannelGetData(SynthHandle stream, void* buffer, std::uint32_t bytes) override;
  bool StreamSetChannelTap(SynthHandle stream, ChannelTap* tap) override;

  // The reason the last FontInit on this thread failed, for the user ("not a valid soundfont").
  static std::string LastFontError();
  // Whole loads stopped while FluidSynth was building the font's presets, which cannot be
  // interrupted, and still running on their own threads: a process that ends now ends them with
  // _exit rather than running its exit handlers under them.
  static int LoadsLeftRunning();

 private:
  struct Font;
  struct Stream;
  struct FxRecord;

  Stream* StreamOf(SynthHandle h) const;  // stream handle or channel-output handle
  Font* FontOf(SynthHandle h) const;
  FxChain* ChainOf(SynthHandle h, Stream** stream, int* channel) const;
  // One event on a stream, with the stream's event lock held.
  void ApplyEvent(Stream* s, int ch, std::uint32_t event, std::uint32_t param);
  void SelectProgram(Stream& s, int ch);
  void ApplyFxParam(Stream& s, int index, std::uint32_t value);
  void LoadFontIntoStream(Stream& s, int slot);
  // Puts the whole load of the font in `slot` into the stream (the one prepared, or FluidSynth's
  // shared copy) in place of what the stream held; with manage_ and the stream's event lock.
  bool AttachWhole(Stream& s, int slot);
  bool InAnyStream(const Font& f) const;  // with manage_ held
  std::uint64_t LoadedBytes(const Font& f) const;
  void NoteOn(Stream& s, int ch, int key, int vel);
  // The channel's offsets to FluidSynth's generators (tuning, filter, envelope) from its values.
  void ApplyChannelGens(Stream& s, int ch);
  void ApplyGateSends(Stream& s, int ch);
  // The channel's attenuation that makes up for its added resonance under the headroom.
  void ApplyResonanceLevel(Stream& s, int ch);
  // The resonance headroom in force, on every channel and FluidSynth's gain.
  void ApplyResonanceHeadroom(Stream& s);
  // One step more of the resonance headroom while it is short of the whole (rendering thread,
  // at a FluidSynth block start, with the event lock held).
  void StepResonanceHeadroom(Stream& s);
  bool FindPreset(const Stream& s, int bank, int program, int* slot, int* index) const;
  void DrumNoteFallback(Stream& s, int ch, int key, int vel);
  void SoundOff(Stream& s, int ch);
  void RenderBlock(Stream& s, std::uint32_t frames, float* out, ChannelTap* tap = nullptr,
                   std::uint32_t tapOffset = 0);
  void UnloadFreedFonts();
  void ApplyDue(Stream& s, const std::int64_t* limit);
  static bool PlacedInTime(std::uint32_t event);
  bool ResolvePreset(const Stream& s, int bank, int program, bool drums, int* slot, int* index,
                     int* foundBank, int* foundProgram) const;
  bool PresetAfter(const Stream& s, int ch, std::uint32_t event, std::uint32_t param, int* slot,
                   int* index) const;
  bool PresetInMemory(const Stream& s, int ch, std::uint32_t event, std::uint32_t param) const;
  bool Stash(Stream& s, const fluid_detail::TimedEvent& e, bool* full);
  void ApplyStash(Stream& s);
  void QueueLeftHolds(Stream& s);
  void ReadAhead(const std::string& path, const Sf2Info& info, int index);
  void ReleaseHeld(Stream& s, int slot, int index);
  bool ReleaseEndedHolds(Stream& s);
  static bool Silent(Stream& s);
  // fluid_synth_process over n frames into the block buffers at `offset`, with the timed events
  // applied at FluidSynth's block starts (audio thread).
  void ProcessTimed(Stream& s, std::uint32_t n);

  void Work();
  // Preset loads asked for by FontLoadLater (t: font handle, event: bank, param: program); the
  // worker reads the samples ahead and loads them.
  std::unique_ptr<fluid_detail::TimedEventQueue> laterLoads_;
  sem_t worker_;
  std::atomic<bool> stopWorker_{false};
  std::thread workerThread_;

  std::mutex manage_;  // font and stream management; never taken by StreamEvent or rendering
  std::array<std::atomic<Stream*>, kMaxStreams> streams_{};
  Reclaimer reclaim_;  // readers: rendering and event calls; frees streams, fonts, entry lists
  std::array<std::atomic<Font*>, kMaxFonts> fonts_{};
  int nextFont_ = 0;
  std::vector<std::unique_ptr<Font>> fontStore_;  // open fonts (freed ones go to reclaim_)
  std::vector<std::unique_ptr<FxRecord>> fxStore_;
  std::atomic<std::uint32_t> nextProc_{1};
  Relaxed<std::uint32_t> voices_{128};
  Relaxed<std::uint32_t> compactOnFree_{1};
  Relaxed<std::uint32_t> autoFont_{1};
  Relaxed<std::uint32_t> drumFallback_{1};
};

}  // namespace tavik
