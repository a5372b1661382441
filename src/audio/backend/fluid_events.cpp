// The FluidSynth layer: channel events and their read-back.
#include "audio/backend/fluid_synth.h"
#include "audio/backend/fluid_synth_internal.h"

namespace tavik {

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
  if (fluid_synth_get_active_voice_count(s.synth) > 0) {
    s.cutPending = true;  // see Silent
    s.cutRenders = s.renders.load();
  }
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

// --- Resonance ----------------------------------------------------------------------------

namespace {

// The filter Q (cB) a resonance value adds; below 64 it takes some of the font's own Q away.
float AddedQ(std::uint32_t value) {
  return (static_cast<float>(std::min<std::uint32_t>(value, 127)) - 64.0f) * kResonanceCbPerStep;
}

}  // namespace

void FluidSynthLayer::ApplyResonanceLevel(Stream& s, int c) {
  if (!s.headroomWanted.load(std::memory_order_relaxed)) return;
  // Negative while the headroom is still rising: FluidSynth stops a voice's attenuation at 0 dB,
  // so the make-up is partial for that while.
  fluid_synth_set_gen(s.synth, c, GEN_ATTENUATION,
                      static_cast<float>(s.headroomCb.load(std::memory_order_relaxed)) -
                          ResonanceLossCb(AddedQ(s.ch[c].values[kEventResonance])));
}

void FluidSynthLayer::ApplyResonanceHeadroom(Stream& s) {
  // The channels quieter first, then the gain: a block rendered in between dips, never swells.
  for (int c = 0; c < s.channels; ++c) ApplyResonanceLevel(s, c);
  const float cb = static_cast<float>(s.headroomCb.load(std::memory_order_relaxed));
  fluid_synth_set_gain(s.synth, kFluidGain * std::pow(10.0f, cb / 200.0f));
}

void FluidSynthLayer::StepResonanceHeadroom(Stream& s) {
  const int cb = s.headroomCb.load(std::memory_order_relaxed);
  s.headroomCb.store(std::min(cb + kResonanceHeadroomStepCb, kResonanceHeadroomCb),
                     std::memory_order_relaxed);
  ApplyResonanceHeadroom(s);
}

void FluidSynthLayer::ApplyChannelGens(Stream& s, int c) {
  for (std::uint32_t e : {kEventFineTune, kEventCoarseTune, kEventCutoff, kEventResonance,
                          kEventRelease, kEventAttack, kEventDecay})
    ApplyEvent(&s, c, e, s.ch[c].values[e]);
  ApplyGateSends(s, c);
}

// A silenced channel's voices send nothing to the shared reverb and chorus: a channel offset far
// below anything the preset, the controllers or a drum key can add brings each send to
// FluidSynth's floor of 0 (an offset of just -1000 still leaves a chorus send where controller 93
// is up: measured). FluidSynth moves the voices' send amounts in a ramp across its block.
void FluidSynthLayer::ApplyGateSends(Stream& s, int c) {
  const float offset = s.ch[c].gate ? 0.0f : -100000.0f;
  fluid_synth_set_gen(s.synth, c, GEN_REVERBSEND, offset);
  fluid_synth_set_gen(s.synth, c, GEN_CHORUSSEND, offset);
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
    const float keyQ = (d[6] - 64) * kResonanceCbPerStep;
    incr(GEN_FILTERQ, keyQ);
    // The channel's attenuation makes up for the channel's added Q; this voice also has the
    // key's (which may add to it or take from it).
    const float channelQ = AddedQ(k.values[kEventResonance]);
    incr(GEN_ATTENUATION, ResonanceLossCb(channelQ) - ResonanceLossCb(channelQ + keyQ));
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
  if (s.onAudio) {
    // Handed to the worker (a full list drops the fallback, not the note).
    const std::uint32_t head = s.fallbackHead.load(std::memory_order_relaxed);
    if (head - s.fallbackTail.load(std::memory_order_acquire) < Stream::kFallbacks) {
      s.fallbacks[head % Stream::kFallbacks] = {c, key, vel};
      s.fallbackHead.store(head + 1, std::memory_order_release);
      sem_post(&worker_);
    }
    return;
  }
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
  StreamEventAt(handle, 0, c, event, param);
}

// While an output pulls the stream with a clock, events wait in the queue for the audio thread,
// which applies each at its frame. A program or drum-flag event whose preset is not in memory
// waits there with the rest of its channel for the worker, which loads the preset (ApplyDue).
void FluidSynthLayer::StreamEventAt(SynthHandle handle, std::int64_t timeNs, int c,
                                    std::uint32_t event, std::uint32_t param) {
  Reclaimer::Reader in(reclaim_);
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind || c < 0 || c >= s->channels) return;
  const std::int64_t live = s->liveClockNs.load(std::memory_order_acquire);
  if (live != 0 && PlacedInTime(event) && MonotonicNs() - live < kLiveWindowNs &&
      s->timed.Push({timeNs, event, param, static_cast<std::int32_t>(c)}))
    return;
  std::lock_guard<std::mutex> calls(s->calls);
  ApplyDue(*s, nullptr);  // what waits goes first
  ApplyEvent(s, c, event, param);
}

// The preset a program (or drum-flag) event would select on channel c, as the channel stands
// (font slot and preset index; false: none, the channel is unset). With the event lock held.
bool FluidSynthLayer::PresetAfter(const Stream& s, int c, std::uint32_t event, std::uint32_t param,
                                  int* slot, int* index) const {
  const Stream::Channel& k = s.ch[c];
  const bool drums = event == kEventDrums ? param != 0 : k.drums != 0;
  const int program = event == kEventProgram ? static_cast<int>(std::min<std::uint32_t>(param, 127))
                                             : k.program.load();
  int b = 0, p = 0;
  return ResolvePreset(s, drums ? 128 : k.bank.load(), program, drums, slot, index, &b, &p);
}

// Whether the preset a program (or drum-flag) event would select has its samples in memory
// (pinned by a load, held by the layer for a channel, or its font loaded whole): only then may
// the audio thread select it. With the event lock held.
bool FluidSynthLayer::PresetInMemory(const Stream& s, int c, std::uint32_t event,
                                     std::uint32_t param) const {
  int slot = -1, index = -1;
  if (!PresetAfter(s, c, event, param, &slot, &index)) return true;  // nothing to load
  const Font* f = fonts_[slot].load(std::memory_order_seq_cst);
  return f && (f->pinned[index] || f->held[index] || s.wholeSlot[slot].load());
}

// The audio thread, with the event lock held: whether the event must wait in the stash for the
// worker (false: apply it now). False also when the stash is full: the event stays queued.
bool FluidSynthLayer::Stash(Stream& s, const TimedEvent& e, bool* full) {
  *full = false;
  const int c = e.ch;
  bool waits = c < static_cast<int>(s.waitsForSamples.size()) && s.waitsForSamples[c];
  if (!waits && (e.event == kEventProgram || e.event == kEventDrums) &&
      !PresetInMemory(s, c, e.event, e.param))
    waits = true;
  if (!waits) return false;
  if (s.stashCount == Stream::kStash) {
    *full = true;
    return false;
  }
  if (!s.waitsForSamples[c]) {
    s.waitsForSamples[c] = true;
    sem_post(&worker_);
  }
  s.stash[s.stashCount++] = {e.ch, e.event, e.param};
  return true;
}

// Off the audio thread, with the event lock held: the stashed events in order (a program event
// loads its preset here, from the file cache once the worker has read it ahead).
void FluidSynthLayer::ApplyStash(Stream& s) {
  if (s.stashCount == 0) return;
  // They could not be placed at their frames.
  s.lateEvents.fetch_add(s.stashCount, std::memory_order_relaxed);
  for (std::uint32_t i = 0; i < s.stashCount; ++i)
    ApplyEvent(&s, s.stash[i].ch, s.stash[i].event, s.stash[i].param);
  s.stashCount = 0;
  s.waitsForSamples.fill(false);
}

// Whether the audio thread may apply an event: what a performance plays (notes, controllers,
// bends, the channel's sound settings, program selections: one whose preset is not in memory
// waits for the worker). Resets, modes and the effect units' settings reach FluidSynth's settings
// and allocations: those go to FluidSynth on the calling thread, after what waits.
bool FluidSynthLayer::PlacedInTime(std::uint32_t event) {
  switch (event) {
    case kEventNote:
    case kEventChannelPressure:
    case kEventPitchBend:
    case kEventBendRange:
    case kEventFineTune:
    case kEventCoarseTune:
    case kEventMasterVolume:
    case kEventBank:
    case kEventModulation:
    case kEventVolume:
    case kEventPan:
    case kEventExpression:
    case kEventSustain:
    case kEventPortamento:
    case kEventPortaTime:
    case kEventPortaNote:
    case kEventReverb:
    case kEventChorus:
    case kEventCutoff:
    case kEventResonance:
    case kEventRelease:
    case kEventAttack:
    case kEventDecay:
    case kEventSoftPedal:
    case kEventMixLevel:
    case kEventGate:
    case kEventTranspose:
      return true;
    case kEventProgram:
    case kEventDrums:
      return true;
    default:
      return event >= kEventDrumFineTune && event <= kEventDrumLevel;
  }
}

void FluidSynthLayer::StreamSetClock(SynthHandle handle, std::int64_t periodStartNs) {
  Reclaimer::Reader in(reclaim_);
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind) return;
  s->clockNs.store(periodStartNs, std::memory_order_release);
}

// With the event lock held: applies the queued events that are due before `limit` frames of the
// current period (null: all of them).
void FluidSynthLayer::ApplyDue(Stream& s, const std::int64_t* limit) {
  if (!s.onAudio) ApplyStash(s);  // what the worker has not applied yet goes first
  while (const TimedEvent* e = s.timed.Peek()) {
    if (limit) {
      const std::int64_t at = EventFrame(e->t, s.prevPeriodStart, s.periodStart, s.rate);
      if (at >= *limit) break;
      if (at < static_cast<std::int64_t>(s.periodPos) - static_cast<std::int64_t>(kFluidBlock) &&
          e->t != 0)
        s.lateEvents.fetch_add(1, std::memory_order_relaxed);
    }
    const TimedEvent ev = *e;
    if (s.onAudio) {
      bool full = false;
      if (Stash(s, ev, &full)) {
        s.timed.Pop();
        continue;
      }
      if (full) break;  // the rest waits until the worker has emptied the stash
    }
    s.timed.Pop();
    ApplyEvent(&s, ev.ch, ev.event, ev.param);
  }
}

void FluidSynthLayer::ApplyEvent(Stream* s, int c, std::uint32_t event, std::uint32_t param) {
  Stream::Channel& k = s->ch[c];
  fluid_synth_t* fs = s->synth;
  const int v7 = static_cast<int>(std::min<std::uint32_t>(param, 127));
  if (event < 64) k.values[event] = param;

  switch (event) {
    case kEventNote: {
      int key = param & 0x7F;
      int vel = (param >> 8) & 0xFF;
      if (vel > 127) vel = 127;
      k.heldVelocity[key] = static_cast<std::uint8_t>(vel);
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
      for (auto& v : k.heldVelocity) v = 0;
      break;
    case kEventResetControllers:
      fluid_synth_cc(fs, c, 121, 0);
      // FluidSynth's reset also clears the channel's generator offsets, which no controller
      // resets here: they are put back.
      ApplyChannelGens(*s, c);
      for (std::uint32_t e : {kEventModulation, kEventExpression, kEventSustain, kEventPortamento,
                              kEventSoftPedal, kEventChannelPressure, kEventPitchBend})
        k.values[e] = ChannelStartValue(e);
      break;
    case kEventNotesOff:
      fluid_synth_all_notes_off(fs, c);
      for (auto& v : k.heldVelocity) v = 0;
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
      fluid_synth_set_gen(fs, c, GEN_FILTERQ, AddedQ(param));
      if (AddedQ(param) > 0) s->headroomWanted.store(true, std::memory_order_release);
      ApplyResonanceLevel(*s, c);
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
      if (event == kEventDrumResonance && value > 64)
        s->headroomWanted.store(true, std::memory_order_release);
      break;
    }
    case kEventSoftPedal:
      fluid_synth_cc(fs, c, 67, v7);
      break;
    case kEventMixLevel:
      k.mix = static_cast<int>(std::min<std::uint32_t>(param, 200));
      break;
    case kEventGate:
      k.gate = param != 0 ? 1 : 0;
      ApplyGateSends(*s, c);
      break;
    case kEventTranspose:
      k.transpose = static_cast<int>(std::min<std::uint32_t>(param, 200));
      break;
    default:
      break;
  }
}

std::uint32_t FluidSynthLayer::StreamGetEvent(SynthHandle handle, int c, std::uint32_t event) {
  Reclaimer::Reader in(reclaim_);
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
    case kEventGate:
      return static_cast<std::uint32_t>(k.gate.load());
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
  Reclaimer::Reader in(reclaim_);
  Stream* s = StreamOf(handle);
  if (!s) return static_cast<float>(Fail(kSynthErrorHandle));
  if (attrib == kAttribLateEvents) {
    tError = kSynthOk;
    return static_cast<float>(s->lateEvents.load(std::memory_order_relaxed));
  }
  if (attrib == kAttribChannelLevel) {
    if ((handle & kKindMask) != kChannelKind) return static_cast<float>(Fail(kSynthErrorHandle));
    const int c = static_cast<int>(handle & 0xFF);
    if (c >= s->channels) return static_cast<float>(Fail(kSynthErrorHandle));
    tError = kSynthOk;
    return s->ch[c].level.load();
  }
  if (attrib != kAttribVoicesActive) return static_cast<float>(Fail(kSynthErrorParam));
  tError = kSynthOk;
  std::lock_guard<std::mutex> calls(s->calls);
  return static_cast<float>(fluid_synth_get_active_voice_count(s->synth));
}

}  // namespace tavik
