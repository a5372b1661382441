// The FluidSynth layer: a stream moved to another sample rate. FluidSynth cannot change the rate
// of a running synthesizer cleanly, so the stream gets a new one at the new rate and everything
// the layer keeps for the stream is played into it again; the handle, the font list and the
// processors stay, so nobody outside notices more than the gap.
#include "audio/backend/fluid_synth.h"
#include "audio/backend/fluid_synth_internal.h"

namespace tavik {

namespace {

// The channel events whose last value is state to carry over, in the order they are replayed
// (the bend range before the bend). Not the one-shot ones: notes, sound off, notes off, reset
// controllers, and the portamento start key, which only applies to the next note.
constexpr std::uint32_t kChannelState[] = {
    kEventBendRange, 4 /* pitch bend */, 3 /* channel pressure */,
    kEventFineTune,  kEventCoarseTune,   kEventModulation,
    kEventVolume,    kEventPan,          kEventExpression,
    kEventPortaTime, kEventPortamento,   kEventMode,
    kEventReverb,    kEventChorus,       kEventCutoff,
    kEventResonance, kEventRelease,      kEventAttack,
    kEventDecay,     kEventSoftPedal,    kEventSustain};

}  // namespace

bool FluidSynthLayer::StreamSetRate(SynthHandle handle, std::uint32_t rate) {
  if (rate < 8000 || rate > 192000) return Fail(kSynthErrorParam);
  std::lock_guard<std::mutex> lock(manage_);
  Stream* s = StreamOf(handle);
  if (!s || (handle & kKindMask) != kStreamKind) return Fail(kSynthErrorHandle);
  tError = kSynthOk;
  if (s->rate == rate) return true;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  if (!NewFluid(s->channels, s->flags, rate, static_cast<int>(voices_.load()), &settings, &synth))
    return Fail(kSynthErrorInit);

  std::lock_guard<std::mutex> calls(s->calls);  // events wait for the new synthesizer
  std::swap(s->synth, synth);
  std::swap(s->settings, settings);
  s->rate = rate;
  s->fluidPos = 0;   // the new synthesizer's blocks start here
  s->heldCount = 0;  // no voice of the old one plays on; compacting lets go of those presets
  s->periodStart = s->prevPeriodStart = 0;
  // The fonts the stream held, loaded into the new synthesizer (FluidSynth ids are per instance;
  // fonts waiting to be unloaded went with the old one).
  s->pendingUnload.clear();
  for (int slot = 0; slot < kMaxFonts; ++slot)
    if (s->sfontId[slot].exchange(-1) >= 0) {
      s->wholeSlot[slot] = false;
      LoadFontIntoStream(*s, slot);
    }

  // Our own rate-bound parts: the reverb that carries the chorus, the pre-delay rings.
  s->chorusReverb = std::make_unique<FxReverb>(static_cast<int>(rate));
  const std::size_t ring = rate * kMaxPreDelayMs / 1000 + 1;
  s->revDelay.assign(ring * 2, 0.0f);
  s->choDelay.assign(ring * 2, 0.0f);
  s->revPos = s->choPos = 0;
  for (int i = 0; i < kFxParamCount; ++i) ApplyFxParam(*s, i, s->fx[i]);
  if (s->headroomWanted) ApplyResonanceHeadroom(*s);

  // Every channel as it was: drum or melodic, program, controllers; then the keys still held,
  // struck again (a drum hit is not held: it has played).
  for (int c = 0; c < s->channels; ++c) {
    Stream::Channel& k = s->ch[c];
    ApplyEvent(s, c, kEventDrums, static_cast<std::uint32_t>(k.drums.load()));
    ApplyEvent(s, c, kEventProgram, static_cast<std::uint32_t>(k.program.load()));
    for (std::uint32_t e : kChannelState) ApplyEvent(s, c, e, k.values[e]);
    ApplyGateSends(*s, c);
    if (k.drums) continue;
    for (int key = 0; key < 128; ++key) {
      const int velocity = k.heldVelocity[key];
      if (velocity == 0) continue;
      k.playedKey[key] = -1;
      NoteOn(*s, c, key, velocity);
    }
  }

  // The stream's effects (equaliser bands, output reverb), made again at the new rate with their
  // settings, in their places in the chains.
  for (auto& r : fxStore_) {
    if (!r->effect || StreamSlot(r->owner) != s->slot) continue;
    std::unique_ptr<FxEffect> effect;
    float params[4] = {};
    int count = 0;
    if (r->type == kFxParamEq) {
      effect = std::make_unique<ParamEqBand>(static_cast<int>(rate));
      count = 3;
    } else if (r->type == kFxReverb) {
      effect = std::make_unique<FxReverb>(static_cast<int>(rate));
      count = 4;
    } else {
      continue;
    }
    if (r->effect->GetParameters(params, count)) effect->SetParameters(params, count);
    FxChain* chain = ChainOf(r->owner, nullptr, nullptr);
    if (chain && chain->Replace(r->id, effect.get())) {
      chain->Retire(std::move(r->effect));
      r->effect = std::move(effect);
    }
  }

  delete_fluid_synth(synth);  // the old one: no render runs during this call
  delete_fluid_settings(settings);
  return true;
}

}  // namespace tavik
