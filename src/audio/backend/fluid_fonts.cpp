// The FluidSynth layer: fonts, the font list and program selection.
#include <fcntl.h>
#include <unistd.h>

#include "audio/backend/fluid_synth.h"
#include "audio/backend/fluid_synth_internal.h"

namespace tavik {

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
  f->held = std::make_unique<Relaxed<std::uint8_t>[]>(f->info.presets.size());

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
  reclaim_.Collect();
  tError = kSynthOk;
  tFontError.clear();
  return h;
}

void FluidSynthLayer::LoadFontIntoStream(Stream& s, int slot) {
  if (s.sfontId[slot].load() >= 0) return;
  Font* f = fonts_[slot].load();
  // A font loaded whole stays whole; should that fail (the file changed since), it plays on with
  // its samples loaded as notes need them.
  if (f->whole && AttachWhole(s, slot)) return;
  int id = FLUID_FAILED;
  if (f->prepared && !f->whole) {
    // Its tables were read aside; its samples come through that instance's loader from now on.
    id = MoveAside(f->prepared, s.synth);
    if (id != FLUID_FAILED) f->reader = std::make_shared<AsideFont>(std::move(f->prepared));
  }
  if (id == FLUID_FAILED) id = fluid_synth_sfload(s.synth, f->path.c_str(), 0);
  if (id == FLUID_FAILED) return;
  s.sfontId[slot].store(id);
  for (std::size_t i = 0; i < f->info.presets.size(); ++i)
    if (f->pinned[i] || f->held[i])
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
      s->wholeSlot[f->slot].store(false);
      // The voices just cut still hold the font's samples until the audio thread has rendered
      // them away; FluidSynth would otherwise keep the font for good.
      s->pendingUnload.push_back({id, s->renders.load(), false, f->reader});
    }
  }
  // Any render or event call that started before the slot was emptied may still hold it.
  auto own = std::find_if(fontStore_.begin(), fontStore_.end(),
                          [f](const std::unique_ptr<Font>& p) { return p.get() == f; });
  reclaim_.Retire(std::move(*own));
  fontStore_.erase(own);
  UnloadFreedFonts();
  reclaim_.Collect();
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
    std::erase_if(s->pendingUnload, [&](const Stream::PendingUnload& u) {
      if (now < u.renders + 2 || (u.untilSilent && !Silent(*s))) return false;
      fluid_synth_sfunload(s->synth, u.id, 0);
      return true;
    });
  }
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

bool FluidSynthLayer::FontLoadLater(SynthHandle handle, int preset, int bank) {
  {
    Reclaimer::Reader in(reclaim_);
    const Font* f = FontOf(handle);
    if (!f) return Fail(kSynthErrorHandle);
    if (f->Find(bank, preset) < 0) return Fail(kSynthErrorNotAvail);
    if (f->pinned[f->Find(bank, preset)]) {
      tError = kSynthOk;
      return true;
    }
  }
  // A full queue (thousands asked for at once) loads this one here rather than losing it.
  if (!laterLoads_->Push({static_cast<std::int64_t>(handle), static_cast<std::uint32_t>(bank),
                          static_cast<std::uint32_t>(preset), 0}))
    return FontLoad(handle, preset, bank);
  sem_post(&worker_);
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
    // A font loaded whole keeps every sample: nothing to let go.
    if (!f || f->freed || f->whole || (only && f != only)) continue;
    for (std::size_t i = 0; i < f->info.presets.size(); ++i) {
      if (!f->pinned[i] && !f->held[i]) continue;
      f->pinned[i] = 0;
      const Sf2Preset& pr = f->info.presets[i];
      // Unpinning lets FluidSynth drop the samples unless a channel still has the preset. One
      // the layer holds for a channel stays pinned until its voices are gone; when the stream
      // plays no voice at all, it goes now.
      for (auto& p : streams_) {
        Stream* s = p.load();
        if (!s) continue;
        std::lock_guard<std::mutex> calls(s->calls);
        int id = s->sfontId[slot].load();
        if (id < 0) continue;
        if (Silent(*s)) {
          if (f->held[i])
            ReleaseHeld(*s, slot, static_cast<int>(i));
          else
            fluid_synth_unpin_preset(s->synth, id, pr.bank, pr.program);
        } else if (s->heldCount < Stream::kHeldReleases) {
          // Voices may still play it (a reset's cut voices too): held until every voice there
          // is now has ended, then let go by the worker.
          fluid_voice_t* voices[1024];
          fluid_synth_get_voicelist(s->synth, voices, 1024, -1);
          unsigned newest = 0;
          for (int v = 0; v < 1024 && voices[v]; ++v)
            newest = std::max(newest, fluid_voice_get_id(voices[v]));
          f->held[i] = 1;
          s->heldReleases[s->heldCount++] = {f->handle, slot,   static_cast<int>(i),
                                             -1,        newest, s->renders.load()};
          sem_post(&worker_);
        }
      }
    }
  }
  tError = kSynthOk;
  return true;
}

std::uint64_t FluidSynthLayer::LoadedBytes(const Font& f) const {
  // A font loaded whole holds the file's sample data, prepared or in a stream.
  if (f.whole && f.prepared) return f.info.totalSampleBytes;
  for (auto& p : streams_)
    if (Stream* s = p.load(); s && s->wholeSlot[f.slot].load()) return f.info.totalSampleBytes;
  // A preset's samples are in memory while it is pinned in a stream that holds the font, or
  // selected on a channel (FluidSynth loads them on selection and drops them after).
  std::vector<char> inUse(f.info.presets.size(), 0);
  for (auto& p : streams_) {
    Stream* s = p.load();
    if (!s || s->sfontId[f.slot].load() < 0) continue;
    for (std::size_t i = 0; i < inUse.size(); ++i)
      if (f.pinned[i] || f.held[i]) inUse[i] = 1;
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
  // Event calls already running may still read the old list; later ones see the new one.
  reclaim_.Retire(std::exchange(s->entryList, std::move(list)));
  reclaim_.Collect();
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

// The preset bank:program selects from the font list (slot, index, and the bank and program
// found): drums fall back to kit 0, melodic sounds to bank 0. False: nothing has it.
bool FluidSynthLayer::ResolvePreset(const Stream& s, int bank, int program, bool drums, int* slot,
                                    int* index, int* foundBank, int* foundProgram) const {
  *foundBank = bank;
  *foundProgram = program;
  if (FindPreset(s, bank, program, slot, index)) return true;
  *foundBank = drums ? 128 : 0;
  *foundProgram = drums ? 0 : program;
  return FindPreset(s, *foundBank, *foundProgram, slot, index);
}

// The worker, with the event lock held: the held presets that no channel has any more (the audio
// thread moved channels off them) wait for their voices to end, as SelectProgram's do.
void FluidSynthLayer::QueueLeftHolds(Stream& s) {
  s.holdsToCheck = false;
  const Stream::EntryList* list = s.entries.load(std::memory_order_seq_cst);
  for (const auto& e : list->entries) {
    Font* f = fonts_[e.slot].load(std::memory_order_seq_cst);
    if (!f || f->handle != e.font || f->freed) continue;
    for (std::size_t i = 0; i < f->info.presets.size(); ++i) {
      if (!f->held[i]) continue;
      const int index = static_cast<int>(i);
      bool used = false;
      for (int c = 0; c < s.channels && !used; ++c)
        used = s.ch[c].fontSlot == e.slot && s.ch[c].presetIndex == index;
      for (int r = 0; r < s.heldCount && !used; ++r)
        used = s.heldReleases[r].slot == e.slot && s.heldReleases[r].index == index;
      if (used || s.heldCount >= Stream::kHeldReleases) continue;
      s.heldReleases[s.heldCount++] = {f->handle, e.slot, index, -1, 0, s.renders.load()};
    }
  }
}

// Reads a preset's sample data once, so that FluidSynth's load (under the event lock) finds it in
// the file cache instead of waiting for the disk. Best effort: a failed read only makes the load
// slower.
void FluidSynthLayer::ReadAhead(const std::string& path, const Sf2Info& info, int index) {
  if (index < 0 || index >= static_cast<int>(info.presets.size())) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<char> buf(1 << 16);
  auto read = [&](std::uint64_t at, std::uint64_t bytes) {
    while (bytes > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, buf.size()));
      const ssize_t got = ::pread(fd, buf.data(), n, static_cast<off_t>(at));
      if (got <= 0) return;
      at += static_cast<std::uint64_t>(got);
      bytes -= static_cast<std::uint64_t>(got);
    }
  };
  const bool has24 = !info.sampleOffset24.empty() && info.sampleOffset24[0] != 0;
  for (std::uint32_t smp : info.presets[static_cast<std::size_t>(index)].samples) {
    if (smp >= info.sampleOffset.size()) continue;
    const std::uint64_t frames = info.sampleBytes[smp] / (has24 ? 3 : 2);
    read(info.sampleOffset[smp], frames * 2);
    if (has24) read(info.sampleOffset24[smp], frames);
  }
  ::close(fd);
}

// Picks the preset for a channel from the font list and selects it in FluidSynth. Runs on the
// MIDI thread: no allocation, no lock of ours.
void FluidSynthLayer::SelectProgram(Stream& s, int c) {
  Stream::Channel& k = s.ch[c];
  int slot = -1, index = -1, b = 0, p = 0;
  const bool found = ResolvePreset(s, k.drums ? 128 : k.bank.load(), k.program, k.drums != 0, &slot,
                                   &index, &b, &p);
  const int oldSlot = k.fontSlot, oldIndex = k.presetIndex;
  if (found) {
    // A preset is held (pinned) before it is selected: FluidSynth would otherwise drop its
    // samples when the last voice playing it ends, inside whichever call comes next, and that may
    // be the audio thread applying a note. It is let go once no channel has it and its voices
    // have ended (ReleaseHeld), here or on the worker.
    Font* f = fonts_[slot].load(std::memory_order_seq_cst);
    if (f && !f->pinned[index] && !f->held[index] && !s.onAudio && !s.wholeSlot[slot].load() &&
        fluid_synth_pin_preset(s.synth, s.sfontId[slot].load(), b, p) == FLUID_OK)
      f->held[index] = 1;
    fluid_synth_program_select(s.synth, c, s.sfontId[slot].load(), b, p);
    k.fontSlot = slot;
    k.presetIndex = index;
  } else {
    fluid_synth_unset_program(s.synth, c);
    k.fontSlot = -1;
    k.presetIndex = -1;
  }
  if (s.onAudio && oldSlot >= 0 && (oldSlot != k.fontSlot || oldIndex != k.presetIndex)) {
    // The voice list is the worker's to read: it looks for held presets no channel has.
    s.holdsToCheck = true;
    sem_post(&worker_);
  }
  if (!s.onAudio && oldSlot >= 0 && (oldSlot != k.fontSlot || oldIndex != k.presetIndex)) {
    // The voices the channel has now are the old preset's (or older): it is released once they
    // have all ended.
    fluid_voice_t* voices[1024];
    fluid_synth_get_voicelist(s.synth, voices, 1024, -1);
    unsigned newest = 0;
    bool any = false;
    for (int i = 0; i < 1024 && voices[i]; ++i)
      if (fluid_voice_get_channel(voices[i]) == c && fluid_voice_is_playing(voices[i])) {
        any = true;
        newest = std::max(newest, fluid_voice_get_id(voices[i]));
      }
    Font* f = fonts_[oldSlot].load(std::memory_order_seq_cst);
    bool pending = false;
    for (int i = 0; i < s.heldCount && !pending; ++i)
      pending = s.heldReleases[i].slot == oldSlot && s.heldReleases[i].index == oldIndex;
    if (f && f->held[oldIndex]) {
      // Voices just cut still hold their samples until the audio thread has rendered them away,
      // and the voice list no longer shows them: only a synthesizer without any voice left lets
      // go at once.
      if (!any && !pending && Silent(s)) {
        ReleaseHeld(s, oldSlot, oldIndex);
      } else if (s.heldCount < Stream::kHeldReleases) {
        s.heldReleases[s.heldCount++] = {f->handle, oldSlot, oldIndex, c, newest, s.renders.load()};
        sem_post(&worker_);
      }
    }
  }
}

// With the stream's event lock held, off the audio thread: unpins a preset the layer held for
// its selection, unless a channel has it (again) or the user pinned it since.
void FluidSynthLayer::ReleaseHeld(Stream& s, int slot, int index) {
  Font* f = fonts_[slot].load(std::memory_order_seq_cst);
  if (!f || f->freed || !f->held[index]) return;
  for (int c = 0; c < s.channels; ++c)
    if (s.ch[c].fontSlot == slot && s.ch[c].presetIndex == index) return;
  f->held[index] = 0;
  if (f->pinned[index]) return;
  const Sf2Preset& pr = f->info.presets[static_cast<std::size_t>(index)];
  if (s.sfontId[slot].load() >= 0)
    fluid_synth_unpin_preset(s.synth, s.sfontId[slot].load(), pr.bank, pr.program);
}

// The worker, with the stream's event lock held: releases the held presets whose voices ended.
bool FluidSynthLayer::ReleaseEndedHolds(Stream& s) {
  if (s.heldCount == 0) return false;
  if (!Silent(s)) return true;
  for (int i = 0; i < s.heldCount; ++i) {
    const Stream::HeldRelease& r = s.heldReleases[i];
    Font* f = fonts_[r.slot].load(std::memory_order_seq_cst);
    if (f && f->handle == r.font) ReleaseHeld(s, r.slot, r.index);
  }
  s.heldCount = 0;
  return false;
}

// A sample is freed when the last voice using it has ended inside FluidSynth and the next API
// call hands it back, which may be the audio thread's: held presets are only let go while the
// synthesizer has no voice left at all, and voices cut lately have been rendered away (two whole
// renders since the cut). With the stream's event lock held.
bool FluidSynthLayer::Silent(Stream& s) {
  if (fluid_synth_get_active_voice_count(s.synth) != 0) return false;
  return !s.cutPending || s.renders.load() >= s.cutRenders + 2;
}

}  // namespace tavik
