#include "audio/backend/fluid_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/backend/drum_fallback.h"
#include "audio/backend/fluid_effects.h"
#include "audio/fx_eq.h"
#include "audio/fx_reverb.h"

namespace tavik {
namespace {

thread_local int tError = kSynthOk;
thread_local std::string tFontError;

int Fail(int code) {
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
constexpr std::uint8_t kDrumDefaults[kDrumParams] = {64, 64, 128, 128, 128, 64, 64, 127};
constexpr std::uint32_t kMaxPreDelayMs = 100;

// Channel-level envelope and filter offsets (events 25-29, 64 = none), per step from 64.
constexpr float kCutoffCentsPerStep = 60.0f;        // +-3840 cents
constexpr float kResonanceCbPerStep = 3.0f;         // up to +19 dB of Q
constexpr float kEnvelopeTimecentsPerStep = 75.0f;  // +-4800 timecents: x/16 to x16

void SilenceFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
  });
}

}  // namespace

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

  int Find(int bank, int program) const {
    if (bank < 0 || bank > 128 || program < 0 || program > 127) return -1;
    return keyToPreset[bank * 128 + program];
  }
};

struct FluidSynthLayer::FxRecord {
  SynthHandle id = 0;
  SynthHandle owner = 0;
  std::unique_ptr<FxEffect> effect;  // null for a processor
  bool removed = false;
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
    Relaxed<int> bank{0}, program{0}, drums{0}, mix{100}, transpose{100};
    Relaxed<int> fontSlot{-1}, presetIndex{-1};  // the preset in use, for gains and accounting
    RelaxedArray<std::int16_t, 128> playedKey;   // key FluidSynth got for each incoming key
    RelaxedArray<std::uint8_t, 128> drum[kDrumParams];
    RelaxedArray<std::uint32_t, 64> values;  // last param of each event below 64
    FxChain chain;
    float gain = 1.0f;  // audio thread: gain applied at the end of the last block
  };

  SynthHandle handle = 0;
  int slot = 0;
  int channels = 16;
  // Serialises the threads that feed FluidSynth (MIDI, window). FluidSynth orders its own API
  // calls with its mutex, but the voice changes of per-key drum settings and of sound off go
  // through its voice queue outside that mutex, so every producer takes this lock as well. The
  // audio thread never takes it.
  std::mutex calls;
  std::uint32_t flags = 0;
  std::uint32_t rate = 44100;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  std::unique_ptr<std::atomic<int>[]> sfontId;  // per font slot: FluidSynth id, -1 = not loaded
  std::atomic<const EntryList*> entries{nullptr};
  std::vector<std::unique_ptr<EntryList>> entryStore;  // lists published, not yet reclaimed
  std::unique_ptr<Channel[]> ch;
  RelaxedArray<std::uint32_t, kFxParamCount> fx;
  Relaxed<std::uint32_t> reverbMacro{0}, chorusMacro{0};
  Relaxed<std::uint32_t> master{16383};
  FxChain chain;
  std::atomic<ChannelTap*> tap{nullptr};

  // Audio thread only.
  float masterApplied = 1.0f;
  std::vector<float> dry, fxBuf, mix, scratch;
  std::vector<float*> dryPtr, fxPtr;
  std::vector<float> revDelay, choDelay;  // stereo rings for the pre-delays
  std::size_t revPos = 0, choPos = 0;
  float hpX[2] = {0, 0}, hpY[2] = {0, 0};
  float revGain = 1.0f, choGain = 1.0f;
  std::vector<float> chorusReturn;
  std::unique_ptr<FxReverb> chorusReverb;  // carries chorus to reverb
  Relaxed<std::uint64_t> renders{0};       // ChannelGetData calls finished
  // Fonts freed while voices may still use their samples: FluidSynth id and the render count
  // at the time. Unloaded once a whole render has run since (manage_).
  std::vector<std::pair<int, std::uint64_t>> pendingUnload;
  bool chorusReverbActive = false;

  ~Stream() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

namespace {
// Counts a call that uses a stream, so StreamFree can wait until no render or event is in flight.
class StreamUse {
 public:
  StreamUse(std::atomic<int>* users, int slot) : c_(slot >= 0 ? &users[slot] : nullptr) {
    if (c_) c_->fetch_add(1, std::memory_order_seq_cst);
  }
  ~StreamUse() {
    if (c_) c_->fetch_sub(1, std::memory_order_seq_cst);
  }
  StreamUse(const StreamUse&) = delete;
  StreamUse& operator=(const StreamUse&) = delete;

 private:
  std::atomic<int>* c_;
};

int StreamSlot(SynthHandle h) {
  std::uint32_t kind = h & kKindMask;
  if (kind == kStreamKind) return static_cast<int>(h & 7);
  if (kind == kChannelKind) return static_cast<int>((h >> 8) & 7);
  return -1;
}
}  // namespace

FluidSynthLayer::FluidSynthLayer() { SilenceFluidLog(); }

FluidSynthLayer::~FluidSynthLayer() {
  for (int i = 0; i < kMaxStreams; ++i) {
    Stream* s = streams_[i].exchange(nullptr);
    if (s) {
      while (users_[i].load() != 0) std::this_thread::yield();
      delete s;
    }
  }
}

std::string FluidSynthLayer::LastFontError() { return tFontError; }

int FluidSynthLayer::ErrorGetCode() { return tError; }

void FluidSynthLayer::SetConfig(std::uint32_t option, std::uint32_t value) {
  tError = kSynthOk;
  switch (option) {
    case kConfigMidiVoices: {
      std::uint32_t v = std::clamp<std::uint32_t>(value, 1, 65535);
      voices_ = v;
      std::lock_guard<std::mutex> lock(manage_);
      for (auto& p : streams_)
        if (Stream* s = p.load()) {
          std::lock_guard<std::mutex> calls(s->calls);
          fluid_synth_set_polyphony(s->synth, static_cast<int>(v));
        }
      break;
    }
    case kConfigMidiCompact:
      compactOnFree_ = value;
      break;
    case kConfigMidiAutoFont:
      autoFont_ = value;
      break;
    case kConfigDrumNoteFallback:
      drumFallback_ = value ? 1u : 0u;
      break;
    default:
      tError = kSynthErrorParam;
  }
}

FluidSynthLayer::Stream* FluidSynthLayer::StreamOf(SynthHandle h) const {
  int slot = StreamSlot(h);
  if (slot < 0) return nullptr;
  // Sequentially consistent, as StreamFree's store and its read of the user count: a call that
  // counted itself in before this load either sees the slot emptied or is waited for.
  Stream* s = streams_[slot].load(std::memory_order_seq_cst);
  if (!s) return nullptr;
  if ((h & kKindMask) == kStreamKind && s->handle != h) return nullptr;
  if ((h & kKindMask) == kChannelKind && static_cast<int>(h & 0xFF) >= s->channels) return nullptr;
  return s;
}

FluidSynthLayer::Font* FluidSynthLayer::FontOf(SynthHandle h) const {
  if ((h & kKindMask) != kFontKind) return nullptr;
  int slot = static_cast<int>(h & ((1u << kFontSlotBits) - 1));
  Font* f = fonts_[slot].load(std::memory_order_seq_cst);  // pairs with FontFree/ReclaimFonts
  if (!f || f->handle != h || f->freed) return nullptr;
  return f;
}

SynthHandle FluidSynthLayer::StreamCreate(int channels, std::uint32_t flags, std::uint32_t rate) {
  if ((channels != 16 && channels != 32) || rate < 8000 || rate > 192000)
    return Fail(kSynthErrorParam);
  std::lock_guard<std::mutex> lock(manage_);
  int slot = -1;
  for (int i = 0; i < kMaxStreams; ++i)
    if (!streams_[i].load()) {
      slot = i;
      break;
    }
  if (slot < 0) return Fail(kSynthErrorMemory);

  auto s = std::make_unique<Stream>();
  s->slot = slot;
  s->channels = channels;
  s->flags = flags;
  s->rate = rate;
  s->settings = new_fluid_settings();
  if (!s->settings) return Fail(kSynthErrorInit);
  fluid_settings_setint(s->settings, "synth.midi-channels", channels);
  // One stereo pair per MIDI channel; FluidSynth needs both values for that.
  fluid_settings_setint(s->settings, "synth.audio-channels", channels);
  fluid_settings_setint(s->settings, "synth.audio-groups", channels);
  fluid_settings_setint(s->settings, "synth.effects-groups", 1);
  fluid_settings_setnum(s->settings, "synth.sample-rate", static_cast<double>(rate));
  fluid_settings_setint(s->settings, "synth.polyphony", static_cast<int>(voices_.load()));
  fluid_settings_setint(s->settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(s->settings, "synth.lock-memory", 0);
  fluid_settings_setint(s->settings, "synth.cpu-cores", 1);
  fluid_settings_setint(s->settings, "synth.threadsafe-api", 1);
  fluid_settings_setint(s->settings, "synth.reverb.active", 1);
  fluid_settings_setint(s->settings, "synth.chorus.active", 1);
  // Headroom for dense GS/XG arrangements: the full mix of 32 channels must not clip.
  fluid_settings_setnum(s->settings, "synth.gain", 0.2);
  s->synth = new_fluid_synth(s->settings);
  if (!s->synth) return Fail(kSynthErrorInit);
  fluid_synth_set_interp_method(
      s->synth, -1, (flags & kStreamSinc) ? FLUID_INTERP_HIGHEST : FLUID_INTERP_DEFAULT);
  // Every channel is its own basic channel so mono/poly can be switched per channel.
  fluid_synth_reset_basic_channel(s->synth, -1);
  for (int c = 0; c < channels; ++c)
    fluid_synth_set_basic_channel(s->synth, c, FLUID_CHANNEL_MODE_OMNIOFF_POLY, 1);

  s->sfontId = std::make_unique<std::atomic<int>[]>(kMaxFonts);
  for (int i = 0; i < kMaxFonts; ++i) s->sfontId[i].store(-1);
  s->entryStore.push_back(std::make_unique<Stream::EntryList>());
  s->entries.store(s->entryStore.back().get());
  s->ch = std::make_unique<Stream::Channel[]>(channels);
  for (int c = 0; c < channels; ++c) {
    Stream::Channel& k = s->ch[c];
    for (auto& v : k.playedKey) v = -1;
    for (int p = 0; p < kDrumParams; ++p)
      for (auto& v : k.drum[p]) v = kDrumDefaults[p];
    for (auto& v : k.values) v = 0;
    k.values[kEventBendRange] = 2;
    k.values[kEventFineTune] = 8192;
    k.values[kEventCoarseTune] = 64;
    k.values[kEventMasterVolume] = 16383;
    k.values[kEventVolume] = 100;
    k.values[kEventPan] = 64;
    k.values[kEventExpression] = 127;
    k.values[kEventReverb] = 40;
    for (std::uint32_t e = kEventCutoff; e <= kEventDecay; ++e) k.values[e] = 64;
    k.values[4] = 8192;  // pitch bend centre
    // Channel 10 of each port plays drums until told otherwise, as in General MIDI.
    if (c % 16 == 9) {
      k.drums = 1;
      k.values[kEventDrums] = 1;
      fluid_synth_set_channel_type(s->synth, c, CHANNEL_TYPE_DRUM);
    } else {
      fluid_synth_set_channel_type(s->synth, c, CHANNEL_TYPE_MELODIC);
    }
    fluid_synth_cc(s->synth, c, 91, 40);
    fluid_synth_cc(s->synth, c, 93, 0);
  }

  s->dry.assign(static_cast<std::size_t>(channels) * 2 * kMaxBlock, 0.0f);
  s->fxBuf.assign(4 * kMaxBlock, 0.0f);
  s->mix.assign(2 * kMaxBlock, 0.0f);
  s->scratch.assign(2 * kMaxBlock, 0.0f);
  s->chorusReturn.assign(2 * kMaxBlock, 0.0f);
  s->chorusReverb = std::make_unique<FxReverb>(static_cast<int>(rate));
  for (int i = 0; i < channels * 2; ++i) s->dryPtr.push_back(&s->dry[i * kMaxBlock]);
  for (int i = 0; i < 4; ++i) s->fxPtr.push_back(&s->fxBuf[i * kMaxBlock]);
  for (int i = 0; i < kFxParamCount; ++i) {
    s->fx[i] = kFxDefaults[i];
    ApplyFxParam(*s, i, kFxDefaults[i]);
  }
  std::size_t ring = rate * kMaxPreDelayMs / 1000 + 1;
  s->revDelay.assign(ring * 2, 0.0f);
  s->choDelay.assign(ring * 2, 0.0f);

  static std::atomic<std::uint32_t> serial{0};
  s->handle =
      kStreamKind | ((serial.fetch_add(1) & 0xFFFFF) << 3) | static_cast<std::uint32_t>(slot);
  SynthHandle h = s->handle;
  streams_[slot].store(s.release(), std::memory_order_release);
  tError = kSynthOk;
  return h;
}

void FluidSynthLayer::StreamFree(SynthHandle handle) {
  std::lock_guard<std::mutex> lock(manage_);
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind) {
    tError = kSynthErrorHandle;
    return;
  }
  streams_[s->slot].store(nullptr, std::memory_order_seq_cst);
  // A render or event may still be running on it; they never wait on anything, so this is short.
  while (users_[s->slot].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  for (auto& r : fxStore_)
    if (StreamSlot(r->owner) == s->slot) r->removed = true;
  delete s;
  tError = kSynthOk;
}

// --- Fonts ---------------------------------------------------------------------------------

SynthHandle FluidSynthLayer::FontInit(const std::string& path, std::uint32_t /*flags*/) {
  auto f = std::make_unique<Font>();
  bool openFailed = false;
  std::string why;
  if (!ReadSf2File(path, &f->info, &why, &openFailed)) {
    tFontError = why;
    return Fail(openFailed ? kSynthErrorFileOpen : kSynthErrorFormat);
  }
  f->path = path;
  f->keyToPreset.assign(kKeyCount, -1);
  for (std::size_t i = 0; i < f->info.presets.size(); ++i) {
    const Sf2Preset& p = f->info.presets[i];
    int key = p.bank * 128 + p.program;
    if (f->keyToPreset[key] < 0) f->keyToPreset[key] = static_cast<std::int16_t>(i);
    f->bankHasAny[p.bank] = true;
  }
  f->pinned = std::make_unique<Relaxed<std::uint8_t>[]>(f->info.presets.size());

  std::lock_guard<std::mutex> lock(manage_);
  // Reuse the slot of a freed font; the handle's generation tells old and new apart.
  int slot = -1;
  for (int i = 0; i < kMaxFonts && slot < 0; ++i) {
    int k = (nextFont_ + i) % kMaxFonts;
    if (!fonts_[k].load()) slot = k;
  }
  if (slot < 0) return Fail(kSynthErrorMemory);
  nextFont_ = (slot + 1) % kMaxFonts;
  static std::uint32_t generation = 0;
  generation = (generation + 1) & ((1u << (28 - kFontSlotBits)) - 1);
  f->slot = slot;
  f->handle = kFontKind | (generation << kFontSlotBits) | static_cast<std::uint32_t>(slot);
  SynthHandle h = f->handle;
  fonts_[slot].store(f.get(), std::memory_order_release);
  fontStore_.push_back(std::move(f));
  UnloadFreedFonts();
  ReclaimFonts();
  tError = kSynthOk;
  tFontError.clear();
  return h;
}

void FluidSynthLayer::LoadFontIntoStream(Stream& s, int slot) {
  if (s.sfontId[slot].load() >= 0) return;
  Font* f = fonts_[slot].load();
  int id = fluid_synth_sfload(s.synth, f->path.c_str(), 0);
  if (id == FLUID_FAILED) return;
  s.sfontId[slot].store(id);
  for (std::size_t i = 0; i < f->info.presets.size(); ++i)
    if (f->pinned[i])
      fluid_synth_pin_preset(s.synth, id, f->info.presets[i].bank, f->info.presets[i].program);
}

bool FluidSynthLayer::FontFree(SynthHandle handle) {
  std::lock_guard<std::mutex> lock(manage_);
  Font* f = FontOf(handle);
  if (!f) return Fail(kSynthErrorHandle);
  f->freed = true;
  fonts_[f->slot].store(nullptr, std::memory_order_seq_cst);
  for (auto& p : streams_) {
    Stream* s = p.load();
    if (!s) continue;
    std::lock_guard<std::mutex> calls(s->calls);
    int id = s->sfontId[f->slot].load();
    // Channels playing from this font choose again among the fonts that remain.
    for (int c = 0; c < s->channels; ++c)
      if (s->ch[c].fontSlot == f->slot) {
        SoundOff(*s, c);
        SelectProgram(*s, c);
      }
    if (id >= 0) {
      s->sfontId[f->slot].store(-1);
      // The voices just cut still hold the font's samples until the audio thread has rendered
      // them away; FluidSynth would otherwise keep the font for good.
      s->pendingUnload.emplace_back(id, s->renders.load());
    }
  }
  UnloadFreedFonts();
  ReclaimFonts();
  tError = kSynthOk;
  return true;
}

// Unloads from FluidSynth the fonts freed before the last complete render. With manage_ held.
void FluidSynthLayer::UnloadFreedFonts() {
  for (auto& p : streams_) {
    Stream* s = p.load();
    if (!s || s->pendingUnload.empty()) continue;
    std::lock_guard<std::mutex> calls(s->calls);
    const std::uint64_t now = s->renders.load();
    std::erase_if(s->pendingUnload, [&](const std::pair<int, std::uint64_t>& u) {
      if (now < u.second + 2) return false;
      fluid_synth_sfunload(s->synth, u.first, 0);
      return true;
    });
  }
}

// Freed fonts are deleted once no render or event call is in flight (any call that could still
// hold one started before its slot was emptied). Called with manage_ held.
void FluidSynthLayer::ReclaimFonts() {
  for (const auto& u : users_)
    if (u.load(std::memory_order_seq_cst) != 0) return;
  std::erase_if(fontStore_, [](const std::unique_ptr<Font>& f) { return f->freed.load(); });
}

bool FluidSynthLayer::FontSetVolume(SynthHandle handle, float volume) {
  std::lock_guard<std::mutex> lock(manage_);
  Font* f = FontOf(handle);
  if (!f) return Fail(kSynthErrorHandle);
  if (!std::isfinite(volume) || volume < 0) return Fail(kSynthErrorParam);
  f->volume = volume;
  tError = kSynthOk;
  return true;
}

bool FluidSynthLayer::FontLoad(SynthHandle handle, int preset, int bank) {
  std::lock_guard<std::mutex> lock(manage_);
  Font* f = FontOf(handle);
  if (!f) return Fail(kSynthErrorHandle);
  int idx = f->Find(bank, preset);
  if (idx < 0) return Fail(kSynthErrorNotAvail);
  f->pinned[idx] = 1;
  for (auto& p : streams_) {
    Stream* s = p.load();
    if (!s) continue;
    std::lock_guard<std::mutex> calls(s->calls);
    int id = s->sfontId[f->slot].load();
    if (id >= 0) fluid_synth_pin_preset(s->synth, id, bank, preset);
  }
  tError = kSynthOk;
  return true;
}

bool FluidSynthLayer::FontCompact(SynthHandle handle) {
  std::lock_guard<std::mutex> lock(manage_);
  Font* only = nullptr;
  if (handle != 0) {
    only = FontOf(handle);
    if (!only) return Fail(kSynthErrorHandle);
  }
  for (int slot = 0; slot < kMaxFonts; ++slot) {
    Font* f = fonts_[slot].load();
    if (!f || f->freed || (only && f != only)) continue;
    for (std::size_t i = 0; i < f->info.presets.size(); ++i) {
      if (!f->pinned[i]) continue;
      f->pinned[i] = 0;
      const Sf2Preset& pr = f->info.presets[i];
      // Unpinning lets FluidSynth drop the samples unless a channel still has the preset.
      for (auto& p : streams_) {
        Stream* s = p.load();
        if (!s) continue;
        std::lock_guard<std::mutex> calls(s->calls);
        int id = s->sfontId[slot].load();
        if (id >= 0) fluid_synth_unpin_preset(s->synth, id, pr.bank, pr.program);
      }
    }
  }
  tError = kSynthOk;
  return true;
}

std::uint64_t FluidSynthLayer::LoadedBytes(const Font& f) const {
  // A preset's samples are in memory while it is pinned in a stream that holds the font, or
  // selected on a channel (FluidSynth loads them on selection and drops them after).
  std::vector<char> inUse(f.info.presets.size(), 0);
  for (auto& p : streams_) {
    Stream* s = p.load();
    if (!s || s->sfontId[f.slot].load() < 0) continue;
    for (std::size_t i = 0; i < inUse.size(); ++i)
      if (f.pinned[i]) inUse[i] = 1;
    for (int c = 0; c < s->channels; ++c) {
      int idx = s->ch[c].presetIndex;
      if (s->ch[c].fontSlot == f.slot && idx >= 0 && idx < static_cast<int>(inUse.size()))
        inUse[idx] = 1;
    }
  }
  std::vector<char> sampleUsed(f.info.sampleBytes.size(), 0);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < inUse.size(); ++i) {
    if (!inUse[i]) continue;
    for (std::uint32_t smp : f.info.presets[i].samples)
      if (!sampleUsed[smp]) {
        sampleUsed[smp] = 1;
        total += f.info.sampleBytes[smp];
      }
  }
  return total;
}

bool FluidSynthLayer::FontGetInfo(SynthHandle handle, FontInfo* info) {
  std::lock_guard<std::mutex> lock(manage_);
  Font* f = FontOf(handle);
  if (!f || !info) return Fail(f ? kSynthErrorParam : kSynthErrorHandle);
  info->name = f->info.name;
  info->presets = static_cast<std::uint32_t>(f->info.presets.size());
  info->sampleBytes = f->info.totalSampleBytes;
  info->loadedBytes = LoadedBytes(*f);
  UnloadFreedFonts();
  tError = kSynthOk;
  return true;
}

bool FluidSynthLayer::FontGetPreset(SynthHandle handle, int preset, int bank, std::string* name) {
  std::lock_guard<std::mutex> lock(manage_);
  Font* f = FontOf(handle);
  if (!f) return Fail(kSynthErrorHandle);
  if (bank < 0 || bank > 128) return Fail(kSynthErrorNotAvail);
  if (preset == -1) {
    if (!f->bankHasAny[bank]) return Fail(kSynthErrorNotAvail);
    if (name) {
      // Any name from the bank will do; the caller only asks whether one exists.
      for (const Sf2Preset& p : f->info.presets)
        if (p.bank == bank) {
          *name = p.name;
          break;
        }
    }
    tError = kSynthOk;
    return true;
  }
  int idx = f->Find(bank, preset);
  if (idx < 0) return Fail(kSynthErrorNotAvail);
  if (name) *name = f->info.presets[idx].name;
  tError = kSynthOk;
  return true;
}

bool FluidSynthLayer::StreamSetFonts(SynthHandle handle, const FontEntry* entries, int count) {
  std::lock_guard<std::mutex> lock(manage_);
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind) return Fail(kSynthErrorHandle);
  if (count < 0 || (count > 0 && !entries)) return Fail(kSynthErrorParam);
  UnloadFreedFonts();
  auto list = std::make_unique<Stream::EntryList>();
  for (int i = 0; i < count; ++i) {
    Font* f = FontOf(entries[i].font);
    if (!f) return Fail(kSynthErrorHandle);
    list->entries.push_back({f->handle, f->slot, entries[i].preset, entries[i].bank});
  }
  std::lock_guard<std::mutex> calls(s->calls);
  for (const auto& e : list->entries) LoadFontIntoStream(*s, e.slot);
  s->entries.store(list.get(), std::memory_order_seq_cst);
  s->entryStore.push_back(std::move(list));
  // Older lists can go once no event call is in flight: later calls only see the new one.
  if (users_[s->slot].load(std::memory_order_seq_cst) == 0)
    s->entryStore.erase(s->entryStore.begin(), s->entryStore.end() - 1);
  for (int c = 0; c < s->channels; ++c) SelectProgram(*s, c);
  tError = kSynthOk;
  return true;
}

// The first entry of the stream's font list that has bank:program (font slot and preset index).
bool FluidSynthLayer::FindPreset(const Stream& s, int b, int p, int* slot, int* index) const {
  // Sequentially consistent like the user count that guards freeing older lists and fonts.
  const Stream::EntryList* list = s.entries.load(std::memory_order_seq_cst);
  for (const auto& e : list->entries) {
    if (e.preset >= 0 && (e.preset != p || e.bank != b)) continue;
    Font* f = fonts_[e.slot].load(std::memory_order_seq_cst);
    if (!f || f->handle != e.font || f->freed || s.sfontId[e.slot].load() < 0) continue;
    int idx = f->Find(b, p);
    if (idx < 0) continue;
    *slot = e.slot;
    *index = idx;
    return true;
  }
  return false;
}

// Picks the preset for a channel from the font list and selects it in FluidSynth. Runs on the
// MIDI thread: no allocation, no lock of ours.
void FluidSynthLayer::SelectProgram(Stream& s, int c) {
  Stream::Channel& k = s.ch[c];
  const int program = k.program;
  const int bank = k.drums ? 128 : k.bank.load();
  auto find = [&](int b, int p, int* slot, int* index) { return FindPreset(s, b, p, slot, index); };

  int slot = -1, index = -1, b = bank, p = program;
  bool found = find(b, p, &slot, &index);
  if (!found) {
    // Nothing has the exact preset: drums fall back to kit 0, melodic sounds to bank 0.
    if (k.drums) {
      b = 128;
      p = 0;
    } else {
      b = 0;
    }
    found = find(b, p, &slot, &index);
  }
  if (found) {
    fluid_synth_program_select(s.synth, c, s.sfontId[slot].load(), b, p);
    k.fontSlot = slot;
    k.presetIndex = index;
  } else {
    fluid_synth_unset_program(s.synth, c);
    k.fontSlot = -1;
    k.presetIndex = -1;
  }
}

// --- Events --------------------------------------------------------------------------------

void FluidSynthLayer::ApplyFxParam(Stream& s, int i, std::uint32_t v) {
  s.fx[i] = v;
  switch (i + kFxFirstEvent) {
    case kEventReverbTime:
    case kEventReverbHighCut: {
      fluid_synth_set_reverb_group_roomsize(s.synth, -1, ReverbRoomSize(s.fx[0]));
      fluid_synth_set_reverb_group_damp(s.synth, -1, ReverbDamping(s.fx[3]));
      // The same character for the reverb that carries the chorus: damping shortens the highs.
      const float p[4] = {
          0.0f, 0.0f, std::clamp(static_cast<float>(s.fx[0]), 1.0f, 3000.0f),
          std::clamp(1.0f - static_cast<float>(ReverbDamping(s.fx[3])), 0.1f, 0.999f)};
      s.chorusReverb->SetParameters(p, 4);
      break;
    }
    case kEventChorusDepth:
      fluid_synth_set_chorus_group_depth(s.synth, -1, ChorusDepthMs(v));
      break;
    case kEventChorusRate:
      fluid_synth_set_chorus_group_speed(s.synth, -1, ChorusSpeedHz(v));
      break;
    default:  // applied by our mixer from s.fx, or kept for read-back only
      break;
  }
}

// Cuts every voice of a channel at once. FluidSynth 2.3 turns a killed voice back into a
// releasing one when a note of the same key starts before the next rendered block, so the
// voices are also muted and given the shortest release: whatever happens next, they are silent.
void FluidSynthLayer::SoundOff(Stream& s, int c) {
  fluid_synth_all_sounds_off(s.synth, c);
  fluid_voice_t* voices[1024];
  fluid_synth_get_voicelist(s.synth, voices, 1024, -1);
  for (int i = 0; i < 1024 && voices[i]; ++i) {
    fluid_voice_t* v = voices[i];
    if (fluid_voice_get_channel(v) != c) continue;
    fluid_voice_gen_set(v, GEN_ATTENUATION, 1440.0f);
    fluid_voice_update_param(v, GEN_ATTENUATION);
    fluid_voice_gen_set(v, GEN_VOLENVRELEASE, -12000.0f);
    fluid_voice_update_param(v, GEN_VOLENVRELEASE);
  }
  fluid_synth_get_active_voice_count(s.synth);  // sends the queued voice changes
}

void FluidSynthLayer::NoteOn(Stream& s, int c, int key, int vel) {
  Stream::Channel& k = s.ch[c];
  if (!k.drums) {
    int played = key + k.transpose - 100;
    if (played < 0 || played > 127) return;
    k.playedKey[key] = static_cast<std::int16_t>(played);
    fluid_synth_noteon(s.synth, c, played, vel);
    return;
  }
  k.playedKey[key] = static_cast<std::int16_t>(key);
  fluid_synth_noteon(s.synth, c, key, vel);
  if (drumFallback_) DrumNoteFallback(s, c, key, vel);

  std::uint8_t d[kDrumParams];
  bool any = false;
  for (int p = 0; p < kDrumParams; ++p) {
    d[p] = k.drum[p][key];
    any |= d[p] != kDrumDefaults[p];
  }
  if (!any) return;
  // The per-key settings change the voices this note has just started (the newest voices of
  // this channel and key that are still on).
  fluid_voice_t* voices[1024];
  fluid_synth_get_voicelist(s.synth, voices, 1024, -1);
  unsigned newest = 0;
  for (int i = 0; i < 1024 && voices[i]; ++i)
    if (fluid_voice_get_channel(voices[i]) == c && fluid_voice_get_key(voices[i]) == key &&
        fluid_voice_is_on(voices[i]))
      newest = std::max(newest, fluid_voice_get_id(voices[i]));
  for (int i = 0; i < 1024 && voices[i]; ++i) {
    fluid_voice_t* v = voices[i];
    if (fluid_voice_get_channel(v) != c || fluid_voice_get_key(v) != key || !fluid_voice_is_on(v) ||
        fluid_voice_get_id(v) != newest)
      continue;
    auto incr = [v](int gen, float amount) {
      if (amount == 0) return;
      fluid_voice_gen_incr(v, gen, amount);
      fluid_voice_update_param(v, gen);
    };
    auto set = [v](int gen, float value) {
      fluid_voice_gen_set(v, gen, value);
      fluid_voice_update_param(v, gen);
    };
    incr(GEN_FINETUNE, static_cast<float>(d[0] - 64));
    incr(GEN_COARSETUNE, static_cast<float>(d[1] - 64));
    if (d[2] <= 127) {
      // 0 is a random position for every hit; 1-127 run from left to right.
      float pan = d[2] == 0 ? static_cast<float>((newest * 2654435761u) % 1001) - 500.0f
                            : std::clamp((d[2] - 64) * 500.0f / 63.0f, -500.0f, 500.0f);
      set(GEN_PAN, pan);
    }
    if (d[3] <= 127) set(GEN_REVERBSEND, d[3] * 1000.0f / 127.0f);
    if (d[4] <= 127) set(GEN_CHORUSSEND, d[4] * 1000.0f / 127.0f);
    incr(GEN_FILTERFC, (d[5] - 64) * kCutoffCentsPerStep);
    incr(GEN_FILTERQ, (d[6] - 64) * kResonanceCbPerStep);
    if (d[7] < 127)
      incr(GEN_ATTENUATION,
           d[7] == 0 ? 1440.0f : static_cast<float>(-200.0 * std::log10(d[7] / 127.0)));
  }
  // Voice changes are queued inside FluidSynth and go out with its next API call.
  fluid_synth_get_active_voice_count(s.synth);
}

// A drum note the channel's kit has no sound for plays from the standard kit of the font list.
void FluidSynthLayer::DrumNoteFallback(Stream& s, int c, int key, int vel) {
  Stream::Channel& k = s.ch[c];
  if (k.fontSlot < 0 || DrumKeySounding(s.synth, c, key)) return;
  int slot = -1, index = -1;
  if (!FindPreset(s, 128, 0, &slot, &index)) return;
  if (slot == k.fontSlot && index == k.presetIndex) return;  // the kit is the standard kit
  if (StartDrumKeyFrom(s.synth, s.sfontId[slot].load(), 128, 0, c, key, vel)) {
    // Counted as preloaded, so the loaded-sample figure shows it and compacting lets it go.
    Font* f = fonts_[slot].load(std::memory_order_acquire);
    if (f && !f->freed && f->Find(128, 0) == index) f->pinned[index] = 1;
  }
}

void FluidSynthLayer::StreamEvent(SynthHandle handle, int c, std::uint32_t event,
                                  std::uint32_t param) {
  StreamUse use(users_.data(), StreamSlot(handle));
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind || c < 0 || c >= s->channels) return;
  std::lock_guard<std::mutex> calls(s->calls);
  Stream::Channel& k = s->ch[c];
  fluid_synth_t* fs = s->synth;
  const int v7 = static_cast<int>(std::min<std::uint32_t>(param, 127));
  if (event < 64) k.values[event] = param;

  switch (event) {
    case kEventNote: {
      int key = param & 0x7F;
      int vel = (param >> 8) & 0xFF;
      if (vel > 127) vel = 127;
      if (vel > 0) {
        NoteOn(*s, c, key, vel);
      } else {
        int played = k.playedKey[key];
        if (played < 0) played = k.drums ? key : key + k.transpose - 100;
        k.playedKey[key] = -1;
        if (played >= 0 && played <= 127) fluid_synth_noteoff(fs, c, played);
      }
      break;
    }
    case kEventProgram:
      k.program = v7;
      SelectProgram(*s, c);
      break;
    case kEventBank:
      k.bank = v7;  // takes effect with the next program event
      break;
    case kEventDrums: {
      int drums = param ? 1 : 0;
      if (drums != k.drums) {
        k.drums = drums;
        for (int p = 0; p < kDrumParams; ++p)
          for (auto& v : k.drum[p]) v = kDrumDefaults[p];
      }
      fluid_synth_set_channel_type(fs, c, drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
      SelectProgram(*s, c);
      break;
    }
    case 3:  // channel pressure
      fluid_synth_channel_pressure(fs, c, v7);
      break;
    case 4:  // pitch bend, 0-16383
      fluid_synth_pitch_bend(fs, c, static_cast<int>(std::min<std::uint32_t>(param, 16383)));
      break;
    case kEventBendRange:
      fluid_synth_pitch_wheel_sens(fs, c, v7);
      break;
    case kEventFineTune: {
      float cents =
          (static_cast<float>(std::min<std::uint32_t>(param, 16383)) - 8192.0f) * 100.0f / 8192.0f;
      fluid_synth_set_gen(fs, c, GEN_FINETUNE, cents);
      break;
    }
    case kEventCoarseTune:
      fluid_synth_set_gen(fs, c, GEN_COARSETUNE, static_cast<float>(v7 - 64));
      break;
    case kEventMasterVolume:
      s->master = std::min<std::uint32_t>(param, 16383);
      break;
    case kEventModulation:
      fluid_synth_cc(fs, c, 1, v7);
      break;
    case kEventVolume:
      fluid_synth_cc(fs, c, 7, v7);
      break;
    case kEventPan:
      fluid_synth_cc(fs, c, 10, v7);
      break;
    case kEventExpression:
      fluid_synth_cc(fs, c, 11, v7);
      break;
    case kEventSustain:
      fluid_synth_cc(fs, c, 64, v7);
      break;
    case kEventSoundOff:
      SoundOff(*s, c);
      for (auto& v : k.playedKey) v = -1;
      break;
    case kEventResetControllers:
      fluid_synth_cc(fs, c, 121, 0);
      k.values[kEventModulation] = 0;
      k.values[kEventExpression] = 127;
      k.values[kEventSustain] = 0;
      k.values[kEventPortamento] = 0;
      k.values[kEventSoftPedal] = 0;
      k.values[3] = 0;
      k.values[4] = 8192;
      break;
    case kEventNotesOff:
      fluid_synth_all_notes_off(fs, c);
      break;
    case kEventPortamento:
      fluid_synth_cc(fs, c, 65, v7);
      break;
    case kEventPortaTime:
      fluid_synth_cc(fs, c, 5, v7);
      break;
    case kEventPortaNote:
      fluid_synth_cc(fs, c, 84, v7);
      break;
    case kEventMode:
      // Mono on (controller 126) or poly on (127), on the channel as its own basic channel.
      if (param)
        fluid_synth_cc(fs, c, 126, 1);
      else
        fluid_synth_cc(fs, c, 127, 0);
      break;
    case kEventReverb:
      fluid_synth_cc(fs, c, 91, v7);
      break;
    case kEventChorus:
      fluid_synth_cc(fs, c, 93, v7);
      break;
    case kEventCutoff:
      fluid_synth_set_gen(fs, c, GEN_FILTERFC, (v7 - 64) * kCutoffCentsPerStep);
      break;
    case kEventResonance:
      fluid_synth_set_gen(fs, c, GEN_FILTERQ, (v7 - 64) * kResonanceCbPerStep);
      break;
    case kEventRelease:
      fluid_synth_set_gen(fs, c, GEN_VOLENVRELEASE, (v7 - 64) * kEnvelopeTimecentsPerStep);
      break;
    case kEventAttack:
      fluid_synth_set_gen(fs, c, GEN_VOLENVATTACK, (v7 - 64) * kEnvelopeTimecentsPerStep);
      break;
    case kEventDecay:
      fluid_synth_set_gen(fs, c, GEN_VOLENVDECAY, (v7 - 64) * kEnvelopeTimecentsPerStep);
      break;
    case kEventReverbMacro:
      if (const ReverbMacro* m = FindReverbMacro(param)) {
        s->reverbMacro = param;
        const std::uint16_t vals[5] = {m->time, m->delay, m->lowCut, m->highCut, m->level};
        for (int i = 0; i < 5; ++i) ApplyFxParam(*s, i, vals[i]);
      }
      break;
    case kEventChorusMacro:
      if (const ChorusMacro* m = FindChorusMacro(param)) {
        s->chorusMacro = param;
        const std::uint16_t vals[6] = {m->delay,    m->depth, m->rate,
                                       m->feedback, m->level, m->toReverb};
        for (int i = 0; i < 6; ++i) ApplyFxParam(*s, 5 + i, vals[i]);
      }
      break;
    case kEventReverbTime:
      ApplyFxParam(*s, 0, std::min<std::uint32_t>(param, 6000));
      break;
    case kEventReverbDelay:
    case kEventChorusDelay:
      ApplyFxParam(*s, event - kFxFirstEvent, std::min<std::uint32_t>(param, 1000));
      break;
    case kEventReverbLowCut:
    case kEventReverbHighCut:
      ApplyFxParam(*s, event - kFxFirstEvent, std::min<std::uint32_t>(param, 11200));
      break;
    case kEventChorusDepth:
      ApplyFxParam(*s, event - kFxFirstEvent, std::min<std::uint32_t>(param, 300));
      break;
    case kEventChorusRate:
      ApplyFxParam(*s, event - kFxFirstEvent, std::min<std::uint32_t>(param, 150));
      break;
    case kEventReverbLevel:
    case kEventChorusFeedback:
    case kEventChorusLevel:
    case kEventChorusToReverb:
      ApplyFxParam(*s, event - kFxFirstEvent, std::min<std::uint32_t>(param, 200));
      break;
    case kEventDrumFineTune:
    case kEventDrumCoarseTune:
    case kEventDrumPan:
    case kEventDrumReverb:
    case kEventDrumChorus:
    case kEventDrumCutoff:
    case kEventDrumResonance:
    case kEventDrumLevel: {
      int key = param & 0x7F;
      std::uint32_t value = std::min<std::uint32_t>((param >> 8) & 0xFF, 128);
      k.drum[event - kEventDrumFineTune][key] = static_cast<std::uint8_t>(value);
      break;
    }
    case kEventSoftPedal:
      fluid_synth_cc(fs, c, 67, v7);
      break;
    case kEventMixLevel:
      k.mix = static_cast<int>(std::min<std::uint32_t>(param, 200));
      break;
    case kEventTranspose:
      k.transpose = static_cast<int>(std::min<std::uint32_t>(param, 200));
      break;
    default:
      break;
  }
}

std::uint32_t FluidSynthLayer::StreamGetEvent(SynthHandle handle, int c, std::uint32_t event) {
  StreamUse use(users_.data(), StreamSlot(handle));
  Stream* s = StreamOf(handle);
  if (!s || c < 0 || c >= s->channels) return Fail(kSynthErrorHandle);
  tError = kSynthOk;
  const Stream::Channel& k = s->ch[c];
  if (event >= kEventReverbTime && event <= kEventChorusToReverb)
    return s->fx[event - kFxFirstEvent];
  switch (event) {
    case kEventReverbMacro:
      return s->reverbMacro;
    case kEventChorusMacro:
      return s->chorusMacro;
    case kEventMasterVolume:
      return s->master;
    case kEventProgram:
      return static_cast<std::uint32_t>(k.program.load());
    case kEventBank:
      return static_cast<std::uint32_t>(k.bank.load());
    case kEventDrums:
      return static_cast<std::uint32_t>(k.drums.load());
    case kEventMixLevel:
      return static_cast<std::uint32_t>(k.mix.load());
    case kEventTranspose:
      return static_cast<std::uint32_t>(k.transpose.load());
    default:
      break;
  }
  if (event >= kEventDrumFineTune && event <= kEventDrumLevel) return 0;  // per key: no value
  if (event < 64) return k.values[event];
  return Fail(kSynthErrorParam);
}

SynthHandle FluidSynthLayer::StreamGetChannel(SynthHandle handle, int c) {
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind) return Fail(kSynthErrorHandle);
  if (c < 0 || c >= s->channels) return Fail(kSynthErrorParam);
  tError = kSynthOk;
  return kChannelKind | (static_cast<std::uint32_t>(s->slot) << 8) | static_cast<std::uint32_t>(c);
}

float FluidSynthLayer::ChannelGetAttribute(SynthHandle handle, std::uint32_t attrib) {
  StreamUse use(users_.data(), StreamSlot(handle));
  Stream* s = StreamOf(handle);
  if (!s) return static_cast<float>(Fail(kSynthErrorHandle));
  if (attrib != kAttribVoicesActive) return static_cast<float>(Fail(kSynthErrorParam));
  tError = kSynthOk;
  std::lock_guard<std::mutex> calls(s->calls);
  return static_cast<float>(fluid_synth_get_active_voice_count(s->synth));
}

// --- Processors and effects ----------------------------------------------------------------

FxChain* FluidSynthLayer::ChainOf(SynthHandle h, Stream** stream, int* channel) const {
  Stream* s = StreamOf(h);
  if (!s) return nullptr;
  if (stream) *stream = s;
  if ((h & kKindMask) == kChannelKind) {
    int c = static_cast<int>(h & 0xFF);
    if (channel) *channel = c;
    return &s->ch[c].chain;
  }
  if (channel) *channel = -1;
  return &s->chain;
}

SynthHandle FluidSynthLayer::ChannelSetDSP(SynthHandle handle, DspProc proc, void* user,
                                           int priority) {
  std::lock_guard<std::mutex> lock(manage_);
  FxChain* chain = ChainOf(handle, nullptr, nullptr);
  if (!chain) return Fail(kSynthErrorHandle);
  if (!proc) return Fail(kSynthErrorParam);
  SynthHandle id = kProcKind | (nextProc_.fetch_add(1) & 0x0FFFFFFF);
  if (!chain->Add({id, priority, proc, user, nullptr})) return Fail(kSynthErrorMemory);
  auto rec = std::make_unique<FxRecord>();
  rec->id = id;
  rec->owner = handle;
  fxStore_.push_back(std::move(rec));
  tError = kSynthOk;
  return id;
}

bool FluidSynthLayer::ChannelRemoveDSP(SynthHandle handle, SynthHandle dsp) {
  std::lock_guard<std::mutex> lock(manage_);
  FxChain* chain = ChainOf(handle, nullptr, nullptr);
  if (!chain || !chain->Remove(dsp)) return Fail(kSynthErrorHandle);
  for (auto& r : fxStore_)
    if (r->id == dsp) r->removed = true;
  tError = kSynthOk;
  return true;
}

SynthHandle FluidSynthLayer::ChannelSetFX(SynthHandle handle, int type, int priority) {
  std::lock_guard<std::mutex> lock(manage_);
  Stream* s = nullptr;
  FxChain* chain = ChainOf(handle, &s, nullptr);
  if (!chain) return Fail(kSynthErrorHandle);
  std::unique_ptr<FxEffect> effect;
  if (type == kFxParamEq)
    effect = std::make_unique<ParamEqBand>(static_cast<int>(s->rate));
  else if (type == kFxReverb)
    effect = std::make_unique<FxReverb>(static_cast<int>(s->rate));
  else
    return Fail(kSynthErrorParam);
  SynthHandle id = kProcKind | (nextProc_.fetch_add(1) & 0x0FFFFFFF);
  if (!chain->Add({id, priority, nullptr, nullptr, effect.get()})) return Fail(kSynthErrorMemory);
  auto rec = std::make_unique<FxRecord>();
  rec->id = id;
  rec->owner = handle;
  rec->effect = std::move(effect);
  fxStore_.push_back(std::move(rec));
  tError = kSynthOk;
  return id;
}

bool FluidSynthLayer::FXSetParameters(SynthHandle fx, const float* params, int count) {
  std::lock_guard<std::mutex> lock(manage_);
  for (auto& r : fxStore_)
    if (r->id == fx && r->effect && !r->removed) {
      if (!r->effect->SetParameters(params, count)) return Fail(kSynthErrorParam);
      tError = kSynthOk;
      return true;
    }
  return Fail(kSynthErrorHandle);
}

bool FluidSynthLayer::FXGetParameters(SynthHandle fx, float* params, int count) {
  std::lock_guard<std::mutex> lock(manage_);
  for (auto& r : fxStore_)
    if (r->id == fx && r->effect && !r->removed) {
      if (!r->effect->GetParameters(params, count)) return Fail(kSynthErrorParam);
      tError = kSynthOk;
      return true;
    }
  return Fail(kSynthErrorHandle);
}

bool FluidSynthLayer::ChannelRemoveFX(SynthHandle handle, SynthHandle fx) {
  std::lock_guard<std::mutex> lock(manage_);
  FxChain* chain = ChainOf(handle, nullptr, nullptr);
  // The effect object stays allocated: a block on the audio thread may still be running it.
  if (!chain || !chain->Remove(fx)) return Fail(kSynthErrorHandle);
  for (auto& r : fxStore_)
    if (r->id == fx) r->removed = true;
  tError = kSynthOk;
  return true;
}

// --- Rendering -----------------------------------------------------------------------------

void FluidSynthLayer::RenderBlock(Stream& s, std::uint32_t n, float* out, ChannelTap* tap,
                                  std::uint32_t tapOffset) {
  for (int i = 0; i < s.channels * 2; ++i) std::memset(s.dryPtr[i], 0, n * sizeof(float));
  for (int i = 0; i < 4; ++i) std::memset(s.fxPtr[i], 0, n * sizeof(float));
  fluid_synth_process(s.synth, static_cast<int>(n), 4, s.fxPtr.data(), s.channels * 2,
                      s.dryPtr.data());
  std::memset(out, 0, n * 2 * sizeof(float));
  const float step = 1.0f / static_cast<float>(n);

  for (int c = 0; c < s.channels; ++c) {
    Stream::Channel& k = s.ch[c];
    int slot = k.fontSlot;
    float fontVol = 1.0f;
    if (slot >= 0)
      if (Font* f = fonts_[slot].load(std::memory_order_seq_cst)) fontVol = f->volume;
    float target = static_cast<float>(k.mix.load()) / 100.0f * fontVol;
    float g0 = k.gain, dg = (target - g0) * step;
    const float* L = s.dryPtr[2 * c];
    const float* R = s.dryPtr[2 * c + 1];
    const bool tapped = tap && c < tap->count;
    if (k.chain.Empty() && !tapped) {
      for (std::uint32_t i = 0; i < n; ++i) {
        float g = g0 + dg * static_cast<float>(i + 1);
        out[2 * i] += L[i] * g;
        out[2 * i + 1] += R[i] * g;
      }
    } else {
      float* x = s.scratch.data();
      for (std::uint32_t i = 0; i < n; ++i) {
        float g = g0 + dg * static_cast<float>(i + 1);
        x[2 * i] = L[i] * g;
        x[2 * i + 1] = R[i] * g;
      }
      SynthHandle chHandle =
          kChannelKind | (static_cast<std::uint32_t>(s.slot) << 8) | static_cast<std::uint32_t>(c);
      if (!k.chain.Empty()) k.chain.ProcessFloat(chHandle, x, n);
      for (std::uint32_t i = 0; i < 2 * n; ++i) out[i] += x[i];
      if (tapped) {
        // The channel's own output at the master volume the mix gets below.
        const float m0 = s.masterApplied;
        const float dm = (static_cast<float>(s.master.load()) / 16383.0f - m0) * step;
        float* tl = tap->left[c] + tapOffset;
        float* tr = tap->right[c] + tapOffset;
        for (std::uint32_t i = 0; i < n; ++i) {
          const float m = m0 + dm * static_cast<float>(i + 1);
          tl[i] = x[2 * i] * m;
          tr[i] = x[2 * i + 1] * m;
        }
      }
    }
    k.gain = target;
  }

  // Reverb return: pre-delay, low cut, level.
  {
    const std::size_t ringFrames = s.revDelay.size() / 2;
    std::size_t delay = std::min<std::size_t>(
        s.fx[kEventReverbDelay - kFxFirstEvent] * s.rate / 10000, ringFrames - 1);
    float lowCut = static_cast<float>(s.fx[kEventReverbLowCut - kFxFirstEvent]) / 10.0f;
    float a = 1.0f;
    if (lowCut > 0) {
      float rc = 1.0f / (2.0f * static_cast<float>(M_PI) * lowCut);
      float dt = 1.0f / static_cast<float>(s.rate);
      a = rc / (rc + dt);
    }
    float target = static_cast<float>(s.fx[kEventReverbLevel - kFxFirstEvent]) / 100.0f;
    float g0 = s.revGain, dg = (target - g0) * step;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::size_t w = s.revPos, r = (s.revPos + ringFrames - delay) % ringFrames;
      s.revDelay[2 * w] = s.fxPtr[0][i];
      s.revDelay[2 * w + 1] = s.fxPtr[1][i];
      float g = g0 + dg * static_cast<float>(i + 1);
      for (int side = 0; side < 2; ++side) {
        float x = s.revDelay[2 * r + side];
        float y = x;
        if (lowCut > 0) {
          y = a * (s.hpY[side] + x - s.hpX[side]);
          s.hpX[side] = x;
          s.hpY[side] = std::abs(y) < 1e-20f ? 0.0f : y;
        }
        out[2 * i + side] += y * g;
      }
      s.revPos = (s.revPos + 1) % ringFrames;
    }
    s.revGain = target;
  }
  // Chorus return: pre-delay, level.
  {
    const std::size_t ringFrames = s.choDelay.size() / 2;
    std::size_t delay = std::min<std::size_t>(
        s.fx[kEventChorusDelay - kFxFirstEvent] * s.rate / 10000, ringFrames - 1);
    float target = static_cast<float>(s.fx[kEventChorusLevel - kFxFirstEvent]) / 100.0f;
    float g0 = s.choGain, dg = (target - g0) * step;
    float* ret = s.chorusReturn.data();
    for (std::uint32_t i = 0; i < n; ++i) {
      std::size_t w = s.choPos, r = (s.choPos + ringFrames - delay) % ringFrames;
      s.choDelay[2 * w] = s.fxPtr[2][i];
      s.choDelay[2 * w + 1] = s.fxPtr[3][i];
      float g = g0 + dg * static_cast<float>(i + 1);
      ret[2 * i] = s.choDelay[2 * r] * g;
      ret[2 * i + 1] = s.choDelay[2 * r + 1] * g;
      out[2 * i] += ret[2 * i];
      out[2 * i + 1] += ret[2 * i + 1];
      s.choPos = (s.choPos + 1) % ringFrames;
    }
    s.choGain = target;
    // Chorus to reverb: the chorus return through our own reverb (FluidSynth's reverb input is
    // out of reach), wet part only, at the reverb's time and level.
    float send = static_cast<float>(s.fx[kEventChorusToReverb - kFxFirstEvent]) / 100.0f *
                 static_cast<float>(s.fx[kEventReverbLevel - kFxFirstEvent]) / 100.0f;
    if (send > 0.0f || s.chorusReverbActive) {
      s.chorusReverbActive = send > 0.0f;
      float* x = s.scratch.data();
      for (std::uint32_t i = 0; i < 2 * n; ++i) x[i] = ret[i] * send;
      s.chorusReverb->Process(x, n);
      for (std::uint32_t i = 0; i < 2 * n; ++i) out[i] += x[i] - ret[i] * send;
    }
  }
  // Master volume.
  float target = static_cast<float>(s.master.load()) / 16383.0f;
  float g0 = s.masterApplied, dg = (target - g0) * step;
  for (std::uint32_t i = 0; i < n; ++i) {
    float g = g0 + dg * static_cast<float>(i + 1);
    out[2 * i] *= g;
    out[2 * i + 1] *= g;
  }
  s.masterApplied = target;
}

int FluidSynthLayer::ChannelGetData(SynthHandle handle, void* buffer, std::uint32_t bytes) {
  StreamUse use(users_.data(), StreamSlot(handle));
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind) {
    tError = kSynthErrorHandle;
    return -1;
  }
  if (!buffer) {
    tError = kSynthErrorParam;
    return -1;
  }
  const bool isFloat = (s->flags & kStreamFloat) != 0;
  const std::uint32_t frameBytes = isFloat ? 8 : 4;
  std::uint32_t frames = bytes / frameBytes;
  if (frames > 0x7FFFFFFFu / frameBytes) frames = 0x7FFFFFFFu / frameBytes;
  ChannelTap* tap = s->tap.load(std::memory_order_acquire);
  std::uint32_t done = 0;
  while (done < frames) {
    std::uint32_t n = std::min(frames - done, kMaxBlock);
    if (isFloat) {
      float* out = static_cast<float*>(buffer) + 2 * done;
      RenderBlock(*s, n, out, tap, done);
      s->chain.ProcessFloat(s->handle, out, n);
    } else {
      std::int16_t* out = static_cast<std::int16_t*>(buffer) + 2 * done;
      RenderBlock(*s, n, s->mix.data(), tap, done);
      for (std::uint32_t i = 0; i < 2 * n; ++i) {
        float v = std::clamp(s->mix[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(v));
      }
      s->chain.Process16(s->handle, out, n, s->scratch.data());
    }
    done += n;
  }
  s->renders = s->renders.load() + 1;
  tError = kSynthOk;
  return static_cast<int>(frames * frameBytes);
}

bool FluidSynthLayer::StreamSetChannelTap(SynthHandle handle, ChannelTap* tap) {
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind) return Fail(kSynthErrorHandle);
  s->tap.store(tap, std::memory_order_release);
  tError = kSynthOk;
  return true;
}

}  // namespace tavik
