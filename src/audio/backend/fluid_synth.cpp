#include "audio/backend/fluid_synth.h"

#include <cerrno>

#include "audio/backend/fluid_synth_internal.h"

namespace tavik {

FluidSynthLayer::FluidSynthLayer() {
  SilenceFluidLog();
  laterLoads_ = std::make_unique<TimedEventQueue>();
  sem_init(&worker_, 0, 0);
  workerThread_ = std::thread([this] { Work(); });
}

// The worker: loads the presets program selections wait for, plays the drum fallbacks the audio
// thread met, and lets go of the presets held for channels that left them once their voices have
// ended (it looks again every 100 ms while some wait).
void FluidSynthLayer::Work() {
  bool waiting = false;
  for (;;) {
    if (waiting) {
      timespec until;
      clock_gettime(CLOCK_REALTIME, &until);
      until.tv_nsec += 100000000;
      if (until.tv_nsec >= 1000000000) {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
      }
      while (sem_timedwait(&worker_, &until) != 0 && errno == EINTR) {
      }
    } else {
      while (sem_wait(&worker_) != 0 && errno == EINTR) {
      }
    }
    if (stopWorker_.load(std::memory_order_acquire)) return;
    waiting = false;
    // Loads asked for without waiting: read ahead, then pinned in every stream.
    while (const TimedEvent* e = laterLoads_->Peek()) {
      const TimedEvent load = *e;
      laterLoads_->Pop();
      const auto handle = static_cast<SynthHandle>(load.t);
      const int bank = static_cast<int>(load.event), program = static_cast<int>(load.param);
      {
        Reclaimer::Reader in(reclaim_);
        const Font* f = FontOf(handle);
        if (!f) continue;
        ReadAhead(f->path, f->info, f->Find(bank, program));
      }
      FontLoad(handle, program, bank);
    }
    Reclaimer::Reader in(reclaim_);
    for (auto& p : streams_) {
      Stream* s = p.load(std::memory_order_seq_cst);
      if (!s) continue;
      // Program selections waiting for their samples: read them ahead without the event lock, so
      // that the audio thread goes on applying the other channels' events meanwhile.
      std::vector<std::pair<const Font*, int>> ahead;
      {
        std::lock_guard<std::mutex> calls(s->calls);
        for (int c = 0; c < s->channels && c < static_cast<int>(s->waitsForSamples.size()); ++c) {
          if (!s->waitsForSamples[c]) continue;
          for (std::uint32_t i = 0; i < s->stashCount; ++i) {
            const Stream::Stashed& e = s->stash[i];
            if (e.ch != c) continue;
            int slot = -1, index = -1;
            if (PresetAfter(*s, c, e.event, e.param, &slot, &index))
              if (const Font* f = fonts_[slot].load(std::memory_order_seq_cst))
                ahead.emplace_back(f, index);
            break;  // the channel's first stashed event is the selection it waits for
          }
        }
      }
      for (const auto& [f, index] : ahead) ReadAhead(f->path, f->info, index);
      std::lock_guard<std::mutex> calls(s->calls);
      ApplyStash(*s);
      if (s->holdsToCheck) QueueLeftHolds(*s);
      std::uint32_t tail = s->fallbackTail.load(std::memory_order_relaxed);
      for (; tail != s->fallbackHead.load(std::memory_order_acquire); ++tail) {
        const Stream::Fallback f = s->fallbacks[tail % Stream::kFallbacks];
        s->fallbackTail.store(tail + 1, std::memory_order_release);
        // A hit whose note has ended meanwhile stays silent rather than hanging.
        if (s->ch[f.ch].heldVelocity[f.key] > 0) DrumNoteFallback(*s, f.ch, f.key, f.vel);
      }
      waiting |= ReleaseEndedHolds(*s);
    }
  }
}

FluidSynthLayer::~FluidSynthLayer() {
  stopWorker_.store(true, std::memory_order_release);
  sem_post(&worker_);
  workerThread_.join();
  sem_destroy(&worker_);
  Stream* gone[kMaxStreams] = {};
  for (int i = 0; i < kMaxStreams; ++i) gone[i] = streams_[i].exchange(nullptr);
  reclaim_.Synchronize();
  for (Stream* s : gone) delete s;
}

std::string FluidSynthLayer::LastFontError() { return tFontError; }

int FluidSynthLayer::LoadsLeftRunning() { return fluid_detail::LoadsLeftRunning(); }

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
  Font* f = fonts_[slot].load(std::memory_order_seq_cst);  // pairs with FontFree
  if (!f || f->handle != h || f->freed) return nullptr;
  return f;
}

namespace fluid_detail {

bool NewFluid(int channels, std::uint32_t flags, std::uint32_t rate, int voices,
              fluid_settings_t** settingsOut, fluid_synth_t** synthOut) {
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return false;
  fluid_settings_setint(settings, "synth.midi-channels", channels);
  // One stereo pair per MIDI channel; FluidSynth needs both values for that.
  fluid_settings_setint(settings, "synth.audio-channels", channels);
  fluid_settings_setint(settings, "synth.audio-groups", channels);
  fluid_settings_setint(settings, "synth.effects-groups", 1);
  fluid_settings_setnum(settings, "synth.sample-rate", static_cast<double>(rate));
  fluid_settings_setint(settings, "synth.polyphony", voices);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  // Every API call of ours holds the stream's event lock (Stream::calls); FluidSynth's own lock
  // would be taken on the audio thread when it applies timed events.
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.reverb.active", 1);
  fluid_settings_setint(settings, "synth.chorus.active", 1);
  fluid_settings_setnum(settings, "synth.gain", kFluidGain);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (!synth) {
    delete_fluid_settings(settings);
    return false;
  }
  fluid_synth_set_interp_method(
      synth, -1, (flags & kStreamSinc) ? FLUID_INTERP_HIGHEST : FLUID_INTERP_DEFAULT);
  // Every channel is its own basic channel so mono/poly can be switched per channel.
  fluid_synth_reset_basic_channel(synth, -1);
  for (int c = 0; c < channels; ++c) {
    fluid_synth_set_basic_channel(synth, c, FLUID_CHANNEL_MODE_OMNIOFF_POLY, 1);
    // Channel 10 of each port plays drums until told otherwise, as in General MIDI.
    fluid_synth_set_channel_type(synth, c, c % 16 == 9 ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
    fluid_synth_cc(synth, c, 91, static_cast<int>(ChannelStartValue(kEventReverb)));
    fluid_synth_cc(synth, c, 93, 0);
  }
  *settingsOut = settings;
  *synthOut = synth;
  return true;
}

}  // namespace fluid_detail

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
  if (!NewFluid(channels, flags, rate, static_cast<int>(voices_.load()), &s->settings, &s->synth))
    return Fail(kSynthErrorInit);

  s->sfontId = std::make_unique<std::atomic<int>[]>(kMaxFonts);
  for (int i = 0; i < kMaxFonts; ++i) s->sfontId[i].store(-1);
  s->wholeSlot = std::make_unique<std::atomic<bool>[]>(kMaxFonts);
  for (int i = 0; i < kMaxFonts; ++i) s->wholeSlot[i].store(false);
  s->entryList = std::make_unique<Stream::EntryList>();
  s->entries.store(s->entryList.get());
  s->ch = std::make_unique<Stream::Channel[]>(channels);
  for (int c = 0; c < channels; ++c) {
    Stream::Channel& k = s->ch[c];
    for (auto& v : k.playedKey) v = -1;
    for (int p = 0; p < kDrumParams; ++p)
      for (auto& v : k.drum[p]) v = kDrumDefaults[p];
    for (std::uint32_t e = 0; e < k.values.size(); ++e) k.values[e] = ChannelStartValue(e);
    // Channel 10 of each port plays drums until told otherwise, as in General MIDI.
    if (c % 16 == 9) {
      k.drums = 1;
      k.values[kEventDrums] = 1;
    }
  }

  s->dry.assign(static_cast<std::size_t>(channels) * 2 * kMaxBlock, 0.0f);
  s->fxBuf.assign(4 * kMaxBlock, 0.0f);
  s->mix.assign(2 * kMaxBlock, 0.0f);
  s->scratch.assign(2 * kMaxBlock, 0.0f);
  s->sum.assign(2 * kMaxBlock, 0.0f);
  s->dryZeroFrames.assign(static_cast<std::size_t>(channels), kMaxBlock);
  s->chanOut.assign(static_cast<std::size_t>(channels) * 2 * kMaxBlock, 0.0f);
  s->chanOutZeroFrames.assign(static_cast<std::size_t>(channels), kMaxBlock);
  s->chorusReturn.assign(2 * kMaxBlock, 0.0f);
  s->chorusReverb = std::make_unique<FxReverb>(static_cast<int>(rate));
  for (int i = 0; i < channels * 2; ++i) s->dryPtr.push_back(&s->dry[i * kMaxBlock]);
  for (int i = 0; i < 4; ++i) s->fxPtr.push_back(&s->fxBuf[i * kMaxBlock]);
  s->dryPiece = s->dryPtr;
  s->fxPiece = s->fxPtr;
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
  reclaim_.Synchronize();
  const int slot = s->slot;
  delete s;
  std::erase_if(fxStore_, [slot](const std::unique_ptr<FxRecord>& r) {
    return StreamSlot(r->owner) == slot;
  });
  tError = kSynthOk;
}

}  // namespace tavik
