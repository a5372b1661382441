// What the FluidSynth layer's source files share: error state, handle kinds, the font, effect
// and stream records. Internal to the layer; nothing outside audio/backend includes it.
#pragma once

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "audio/backend/drum_fallback.h"
#include "audio/backend/fluid_effects.h"
#include "audio/fx_eq.h"
#include "audio/fx_reverb.h"
#include "core/synth.h"

namespace tavik {
namespace fluid_detail {

inline thread_local int tError = kSynthOk;
inline thread_local std::string tFontError;

inline int Fail(int code) {
  tError = code;
  return 0;
}

// Handles: the top four bits say what a handle is.
constexpr std::uint32_t kKindMask = 0xF0000000u;
constexpr std::uint32_t kStreamKind = 0x10000000u;
constexpr std::uint32_t kChannelKind = 0x20000000u;
constexpr std::uint32_t kFontKind = 0x30000000u;
constexpr std::uint32_t kProcKind = 0x40000000u;
constexpr std::uint32_t kFontSlotBits = 10;  // matches kMaxFonts = 1024

constexpr int kKeyCount = 129 * 128;  // bank 0-128 x program 0-127
constexpr int kDrumParams = 8;        // events 50-57
constexpr auto kDrumDefaults = [] {
  std::array<std::uint8_t, kDrumParams> d{};
  for (int p = 0; p < kDrumParams; ++p)
    d[p] = static_cast<std::uint8_t>(DrumKeyStartValue(kEventDrumFineTune + p));
  return d;
}();
constexpr std::uint32_t kMaxPreDelayMs = 100;

// Channel-level envelope and filter offsets (events 25-29, 64 = none), per step from 64.
constexpr float kCutoffCentsPerStep = 60.0f;        // +-3840 cents
constexpr float kResonanceCbPerStep = 3.0f;         // up to +19 dB of Q
constexpr float kEnvelopeTimecentsPerStep = 75.0f;  // +-4800 timecents: x/16 to x16

// FluidSynth's output gain: low, so that the full mix of 32 channels of a dense GS/XG
// arrangement does not clip.
constexpr float kFluidGain = 0.2f;

// Resonance above 64 (channel or drum key) is added filter Q, and the SoundFont filter lowers the
// whole pass band by half its Q; a voice's attenuation cannot go below 0 dB to make that up. So
// a stream that adds resonance gets headroom: FluidSynth's gain rises by this much and every
// channel is attenuated by as much, less half the Q its resonance adds, so that only the peak at
// the cutoff changes. It covers the largest channel and drum key additions together.
constexpr int kResonanceHeadroomCb = 200;
// The headroom comes in steps of this many cB, one per FluidSynth block: FluidSynth ramps a
// voice's gain and its attenuation across a block each, and the two ramps together swell a
// sounding voice by 0.03 dB at this step (by 8 dB were the headroom taken in one block).
constexpr int kResonanceHeadroomStepCb = 10;

// What the added Q of a resonance offset in cB takes off the pass band (nothing for less Q).
constexpr float ResonanceLossCb(float addedQ) { return addedQ > 0 ? addedQ / 2 : 0; }

inline std::int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// FluidSynth renders in blocks of this many frames: an event takes effect at a block's start.
constexpr std::uint32_t kFluidBlock = 64;

// An event waiting for its frame. t: arrival time (CLOCK_MONOTONIC ns), 0 = as soon as possible.
struct TimedEvent {
  std::int64_t t;
  std::uint32_t event, param;
  std::int32_t ch;
};

// Bounded lock-free queue of timed events: any thread pushes, the holder of the stream's event
// lock takes them out in order. Never allocates after construction.
class TimedEventQueue {
 public:
  static constexpr std::size_t kCapacity = 4096;  // power of two
  TimedEventQueue() : cells_(new Cell[kCapacity]) {
    for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
  }
  bool Push(const TimedEvent& e) {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& c = cells_[pos & (kCapacity - 1)];
      const std::size_t seq = c.seq.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
      if (diff == 0) {
        if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          c.e = e;
          c.seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;
      } else {
        pos = head_.load(std::memory_order_relaxed);
      }
    }
  }
  // Consumer only: the oldest event, or null.
  const TimedEvent* Peek() const {
    const std::size_t pos = tail_.load(std::memory_order_relaxed);
    const Cell& c = cells_[pos & (kCapacity - 1)];
    return c.seq.load(std::memory_order_acquire) == pos + 1 ? &c.e : nullptr;
  }
  void Pop() {
    const std::size_t pos = tail_.load(std::memory_order_relaxed);
    cells_[pos & (kCapacity - 1)].seq.store(pos + kCapacity, std::memory_order_release);
    tail_.store(pos + 1, std::memory_order_relaxed);
  }

 private:
  struct Cell {
    std::atomic<std::size_t> seq{0};
    TimedEvent e{};
  };
  std::unique_ptr<Cell[]> cells_;
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

// FluidSynth's errors: said nowhere, but a load aside under way on the calling thread learns from
// them that memory ran out (fluid_aside.cpp).
void FluidErrorLog(int level, const char* message, void* data);

inline void SilenceFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    fluid_set_log_function(FLUID_ERR, FluidErrorLog, nullptr);
    fluid_set_log_function(FLUID_PANIC, FluidErrorLog, nullptr);
  });
}

// A soundfont loaded by a FluidSynth instance of its own, off every lock (fluid_aside.cpp): moved
// into a stream's synthesizer once complete. A font with dynamic sample loading goes on reading
// its file through this instance's loader, which must then live as long as any copy of the font.
struct AsideFont {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  int id = -1;  // the font in `synth`; -1 once moved out
  AsideFont() = default;
  AsideFont(AsideFont&& o) noexcept { *this = std::move(o); }
  AsideFont& operator=(AsideFont&& o) noexcept {
    std::swap(settings, o.settings);
    std::swap(synth, o.synth);
    std::swap(id, o.id);
    return *this;
  }
  ~AsideFont() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
  explicit operator bool() const { return synth != nullptr && id >= 0; }
};

// Loads the file at `path` aside: whole (every sample, as FluidSynth does without dynamic sample
// loading), or only its tables, its samples loaded when presets are selected. `name` is the name
// FluidSynth knows the file by (made from the file's identity; FluidSynth shares the samples of
// loads under the same name, so a second load of an unchanged file reads nothing); empty: made
// here, and returned in *name. `bytes` is the font's sample data, checked against the memory the
// system can give before anything is read (0: no check). With a watch, FluidSynth loads on a
// thread of its own and the watch hears the progress on this one every 40 ms; without, on this
// thread. 0 or an error code: kSynthErrorStopped (watch), kSynthErrorMemory, kSynthErrorFileOpen
// (gone, or changed since `name` was made), kSynthErrorBusy (a load of this thread is under way:
// the watch's event pump started another), kSynthErrorFormat.
int LoadAside(const std::string& path, std::string* name, bool whole, std::uint64_t bytes,
              LoadWatch* watch, AsideFont* out);
// Moves the font out of its instance into `to`; its id there, or FLUID_FAILED (then it stays).
int MoveAside(AsideFont& from, fluid_synth_t* to);
// Loads aside given up after a stop whose FluidSynth call has not returned yet.
int LoadsLeftRunning();

inline int StreamSlot(SynthHandle h) {
  std::uint32_t kind = h & kKindMask;
  if (kind == kStreamKind) return static_cast<int>(h & 7);
  if (kind == kChannelKind) return static_cast<int>((h >> 8) & 7);
  return -1;
}

// A FluidSynth instance set up for a stream of `channels` channels with the stream `flags` at
// `rate`: one output per channel, General MIDI's drum channel, each channel its own basic
// channel. False when FluidSynth cannot make one (nothing is left allocated).
bool NewFluid(int channels, std::uint32_t flags, std::uint32_t rate, int voices,
              fluid_settings_t** settings, fluid_synth_t** synth);

}  // namespace fluid_detail

// The layer's own files use these names unqualified, as when they were one file.
using namespace fluid_detail;

struct FluidSynthLayer::Font {
  SynthHandle handle = 0;
  int slot = 0;
  std::string path;
  Sf2Info info;
  std::vector<std::int16_t> keyToPreset;  // bank * 128 + program -> index in info.presets, -1
  std::array<bool, 129> bankHasAny{};
  Relaxed<bool> freed{false};
  Relaxed<float> volume{1.0f};
  std::unique_ptr<Relaxed<std::uint8_t>[]> pinned;  // per preset: preloaded by FontLoad
  // Per preset: pinned by the layer while a channel selects it or its voices play (see
  // SelectProgram); with the stream's event lock held.
  std::unique_ptr<Relaxed<std::uint8_t>[]> held;
  // With manage_ held. Every sample is wanted in memory (FontLoadAll succeeded): streams take
  // the font whole.
  bool whole = false;
  std::string asideName;  // the font's name for LoadAside
  AsideFont prepared;     // loaded (whole, or its tables) before any stream took it
  // The instance through whose loader a stream's copy of the font, taken from `prepared`, reads
  // its samples; goes with that copy when it is unloaded.
  std::shared_ptr<AsideFont> reader;

  int Find(int bank, int program) const {
    if (bank < 0 || bank > 128 || program < 0 || program > 127) return -1;
    return keyToPreset[bank * 128 + program];
  }
};

struct FluidSynthLayer::FxRecord {
  SynthHandle id = 0;
  SynthHandle owner = 0;
  std::unique_ptr<FxEffect> effect;  // null for a processor
  int type = 0;                      // the effect's type (kFxParamEq, kFxReverb)
};

struct FluidSynthLayer::Stream {
  struct ResolvedEntry {
    SynthHandle font;  // tells a freed font from a later one in the same slot
    int slot;
    int preset;
    int bank;
  };
  struct EntryList {
    std::vector<ResolvedEntry> entries;
  };
  struct Channel {
    Relaxed<int> bank{0}, program{0}, drums{0}, mix{100};
    Relaxed<int> transpose{static_cast<int>(ChannelStartValue(kEventTranspose))};
    Relaxed<int> fontSlot{-1}, presetIndex{-1};    // the preset in use, for gains and accounting
    RelaxedArray<std::int16_t, 128> playedKey;     // key FluidSynth got for each incoming key
    RelaxedArray<std::uint8_t, 128> heldVelocity;  // velocity of each held key, 0 = not held
    RelaxedArray<std::uint8_t, 128> drum[kDrumParams];
    RelaxedArray<std::uint32_t, 64> values;  // last param of each event below 64
    FxChain chain;
    float gain = 1.0f;     // audio thread: gain applied at the end of the last block
    Relaxed<int> gate{1};  // kEventGate: 0 = silenced
    // The channel's own output level for meters: written by the audio thread only.
    Relaxed<float> level{0.0f};
  };

  SynthHandle handle = 0;
  int slot = 0;
  int channels = 16;
  // Serialises every call into FluidSynth's API (FluidSynth's own API lock is off): the threads
  // that apply events or manage fonts hold it; the audio thread only ever tries it, and applies
  // the timed events when it gets it, so it never waits.
  std::mutex calls;
  TimedEventQueue timed;                     // events waiting for their frame
  std::atomic<std::int64_t> clockNs{0};      // start of the period the output pulls next
  std::atomic<std::int64_t> liveClockNs{0};  // the clock of the last period rendered
  std::atomic<std::uint64_t> lateEvents{0};
  bool onAudio = false;  // with `calls` held: events are being applied by the audio thread
  // Resonance headroom (kResonanceHeadroomCb): wanted from the first added resonance on, for
  // good (taking it away would move the level of voices still sounding); the amount in force
  // rises to it by a step per FluidSynth block. Written with `calls` held; the audio thread
  // reads them to know whether a step is due.
  std::atomic<bool> headroomWanted{false};
  std::atomic<int> headroomCb{0};
  // Drum notes whose kit lacks the key, met on the audio thread: the fallback pins and starts a
  // preset of another kit, which may load samples, so the layer's worker plays them.
  struct Fallback {
    std::int32_t ch, key, vel;
  };
  static constexpr std::uint32_t kFallbacks = 64;
  std::array<Fallback, kFallbacks> fallbacks{};
  std::atomic<std::uint32_t> fallbackHead{0}, fallbackTail{0};
  // Program selections that wait for their preset's samples. The audio thread never makes
  // FluidSynth load: a program or drum-flag event whose preset is not in memory, and every later
  // event of that channel, go here in order, and the worker reads the samples into the file
  // cache (without the event lock), loads the preset and applies them; other channels play on.
  // With `calls` held.
  struct Stashed {
    std::int32_t ch;
    std::uint32_t event, param;
  };
  static constexpr std::uint32_t kStash = 1024;
  std::array<Stashed, kStash> stash{};
  std::uint32_t stashCount = 0;
  std::array<bool, 32> waitsForSamples{};  // per channel: its events go to the stash
  bool holdsToCheck = false;  // the audio thread moved a channel off a preset the layer held
  // Held presets a channel left while its voices still played: released by the worker once
  // voices up to `newest` on that channel have ended. With `calls` held.
  struct HeldRelease {
    SynthHandle font;
    int slot, index, ch;
    unsigned newest;
    std::uint64_t renders;  // the stream's render count when the channel left the preset
  };
  static constexpr int kHeldReleases = 256;
  std::array<HeldRelease, kHeldReleases> heldReleases{};
  int heldCount = 0;
  bool cutPending = false;  // voices were cut at render count cutRenders
  std::uint64_t cutRenders = 0;
  std::uint32_t flags = 0;
  std::uint32_t rate = 44100;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  std::unique_ptr<std::atomic<int>[]> sfontId;     // per font slot: FluidSynth id, -1 = not loaded
  std::unique_ptr<std::atomic<bool>[]> wholeSlot;  // per font slot: loaded whole (every sample)
  std::atomic<const EntryList*> entries{nullptr};  // readers load this one
  std::unique_ptr<EntryList> entryList;            // owns it; replaced ones are retired
  std::unique_ptr<Channel[]> ch;
  RelaxedArray<std::uint32_t, kFxParamCount> fx;
  Relaxed<std::uint32_t> reverbMacro{0}, chorusMacro{0};
  Relaxed<std::uint32_t> master{16383};
  FxChain chain;
  std::atomic<ChannelTap*> tap{nullptr};

  // Audio thread only.
  std::int64_t periodStart = 0, prevPeriodStart = 0;  // clocks of this period and the last
  std::uint32_t periodPos = 0;                        // frames rendered in this period
  std::uint64_t fluidPos = 0;                         // frames FluidSynth has rendered
  std::vector<float*> dryPiece, fxPiece;              // the buffers at a piece's offset
  float masterApplied = 1.0f;
  std::vector<float> dry, fxBuf, mix, scratch;
  std::vector<float> sum;  // the mix before master volume: left block, then right block
  std::vector<std::uint32_t> dryZeroFrames;  // per channel: leading frames known to be zero
  std::vector<float> chanOut;  // per channel: its output through its processors (interleaved)
  std::vector<std::uint32_t> chanOutZeroFrames;  // per channel, as dryZeroFrames
  std::vector<float*> dryPtr, fxPtr;
  std::vector<float> revDelay, choDelay;  // stereo rings for the pre-delays
  std::size_t revPos = 0, choPos = 0;
  float hpX[2] = {0, 0}, hpY[2] = {0, 0};
  float revGain = 1.0f, choGain = 1.0f;
  std::vector<float> chorusReturn;
  std::unique_ptr<FxReverb> chorusReverb;  // carries chorus to reverb
  Relaxed<std::uint64_t> renders{0};       // ChannelGetData calls finished
  // Fonts freed while voices may still use their samples: FluidSynth id and the render count
  // at the time. Unloaded once a whole render has run since (manage_); one replaced by its whole
  // load kept its voices, and goes once the stream has no voice left (untilSilent).
  struct PendingUnload {
    int id;
    std::uint64_t renders;
    bool untilSilent;
    std::shared_ptr<AsideFont> reader;  // the loader the font reads through, kept until then
  };
  std::vector<PendingUnload> pendingUnload;
  bool chorusReverbActive = false;

  ~Stream() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

}  // namespace tavik
