// The FluidSynth layer: channel processors, effects and rendering.
#include "audio/backend/fluid_synth.h"
#include "audio/backend/fluid_synth_internal.h"
#include "audio/sample_ops.h"

namespace tavik {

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
  std::erase_if(fxStore_, [dsp](const std::unique_ptr<FxRecord>& r) { return r->id == dsp; });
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
  rec->type = type;
  fxStore_.push_back(std::move(rec));
  tError = kSynthOk;
  return id;
}

bool FluidSynthLayer::FXSetParameters(SynthHandle fx, const float* params, int count) {
  std::lock_guard<std::mutex> lock(manage_);
  for (auto& r : fxStore_)
    if (r->id == fx && r->effect) {
      if (!r->effect->SetParameters(params, count)) return Fail(kSynthErrorParam);
      tError = kSynthOk;
      return true;
    }
  return Fail(kSynthErrorHandle);
}

bool FluidSynthLayer::FXGetParameters(SynthHandle fx, float* params, int count) {
  std::lock_guard<std::mutex> lock(manage_);
  for (auto& r : fxStore_)
    if (r->id == fx && r->effect) {
      if (!r->effect->GetParameters(params, count)) return Fail(kSynthErrorParam);
      tError = kSynthOk;
      return true;
    }
  return Fail(kSynthErrorHandle);
}

bool FluidSynthLayer::ChannelRemoveFX(SynthHandle handle, SynthHandle fx) {
  std::lock_guard<std::mutex> lock(manage_);
  FxChain* chain = ChainOf(handle, nullptr, nullptr);
  if (!chain || !chain->Remove(fx)) return Fail(kSynthErrorHandle);
  // A block on the audio thread may still be running the effect: the chain frees it later.
  std::erase_if(fxStore_, [&](std::unique_ptr<FxRecord>& r) {
    if (r->id != fx) return false;
    chain->Retire(std::move(r->effect));
    return true;
  });
  tError = kSynthOk;
  return true;
}

// --- Rendering -----------------------------------------------------------------------------

namespace {

// The mixing loops below are kept branch-free and on planar buffers so the compiler can
// vectorise them: with sixteen or thirty-two channel outputs this mixing runs on every sample.
void AddScaled(float* __restrict sum, const float* __restrict x, float g, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) sum[i] += x[i] * g;
}

// Gain moving linearly from g0 to g0 + dg * n across the block, as the mixer's ramps do.
void AddRamped(float* __restrict sum, const float* __restrict x, float g0, float dg,
               std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) sum[i] += x[i] * (g0 + dg * static_cast<float>(i + 1));
}

// One-pole high-pass over interleaved stereo: y = a * (y' + x - x'), both sides at once. The
// kept output state drops to zero below 1e-20, before it decays into slow denormal numbers.
void LowCutPairs(float* __restrict y, const float* __restrict x, std::uint32_t n, float a,
                 float& xL, float& xR, float& yL, float& yR) {
  std::uint32_t j = 0;
#if defined(__SSE2__)
  const __m128 av = _mm_set1_ps(a), tiny = _mm_set1_ps(1e-20f);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 px = _mm_setr_ps(xL, xR, 0.0f, 0.0f), py = _mm_setr_ps(yL, yR, 0.0f, 0.0f);
  for (; j < n; ++j) {
    const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x + 2 * j)));
    const __m128 h = _mm_mul_ps(av, _mm_sub_ps(_mm_add_ps(py, v), px));
    _mm_store_sd(reinterpret_cast<double*>(y + 2 * j), _mm_castps_pd(h));
    px = v;
    py = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(h, magnitude), tiny), h);
  }
  float keep[4];
  _mm_storeu_ps(keep, px);
  xL = keep[0];
  xR = keep[1];
  _mm_storeu_ps(keep, py);
  yL = keep[0];
  yR = keep[1];
#endif
  for (; j < n; ++j) {
    const float l = x[2 * j], r = x[2 * j + 1];
    const float hl = a * (yL + l - xL), hr = a * (yR + r - xR);
    xL = l;
    xR = r;
    yL = std::abs(hl) < 1e-20f ? 0.0f : hl;
    yR = std::abs(hr) < 1e-20f ? 0.0f : hr;
    y[2 * j] = hl;
    y[2 * j + 1] = hr;
  }
}

// The largest magnitude of a channel's block, for its level meter.
float PeakOf(const float* __restrict x, std::uint32_t n) {
  float m = 0.0f;
  for (std::uint32_t i = 0; i < n; ++i) m = std::max(m, std::abs(x[i]));
  return m;
}

}  // namespace

void FluidSynthLayer::ProcessTimed(Stream& s, std::uint32_t n) {
  std::uint32_t done = 0;
  while (done < n) {
    std::uint32_t piece = n - done;
    if (s.headroomWanted.load(std::memory_order_acquire) &&
        s.headroomCb.load(std::memory_order_relaxed) < kResonanceHeadroomCb) {
      // The resonance headroom rises a step at each block start (the lock is tried, as below).
      const std::uint32_t intoBlock = static_cast<std::uint32_t>(s.fluidPos % kFluidBlock);
      if (intoBlock == 0 && s.calls.try_lock()) {
        StepResonanceHeadroom(s);
        s.calls.unlock();
      }
      piece = std::min(piece, kFluidBlock - intoBlock);
    }
    // Whether an event waits is all this thread may ask without the lock: the event itself is
    // the lock holder's to read (another holder may be taking it out).
    if (s.timed.Peek()) {
      const std::int64_t pos = s.periodPos + done;
      const std::uint32_t intoBlock = static_cast<std::uint32_t>(s.fluidPos % kFluidBlock);
      // To the next block start, unless the events are known to be further ahead.
      std::int64_t until = kFluidBlock - intoBlock;
      // At a block start: the events due inside this block go now. The audio thread never
      // waits for the lock; when a font is being attached, the events wait for the next block.
      if (intoBlock == 0 && s.calls.try_lock()) {
        const std::int64_t limit = pos + kFluidBlock;
        s.onAudio = true;
        ApplyDue(s, &limit);
        s.onAudio = false;
        if (const TimedEvent* e = s.timed.Peek()) {
          // On to the start of the block the next event is due in.
          const std::int64_t ahead =
              EventFrame(e->t, s.prevPeriodStart, s.periodStart, s.rate) - pos;
          until = std::max<std::int64_t>(kFluidBlock, ahead - ahead % kFluidBlock);
        } else {
          until = piece;
        }
        s.calls.unlock();
      }
      piece = static_cast<std::uint32_t>(std::min<std::int64_t>(piece, until));
    }
    for (int i = 0; i < s.channels * 2; ++i) s.dryPiece[i] = s.dryPtr[i] + done;
    for (int i = 0; i < 4; ++i) s.fxPiece[i] = s.fxPtr[i] + done;
    fluid_synth_process(s.synth, static_cast<int>(piece), 4, s.fxPiece.data(), s.channels * 2,
                        s.dryPiece.data());
    s.fluidPos += piece;
    done += piece;
  }
}

void FluidSynthLayer::RenderBlock(Stream& s, std::uint32_t n, float* out, ChannelTap* tap,
                                  std::uint32_t tapOffset) {
  // FluidSynth adds into the buffers. A channel that was silent last time left them zero.
  for (int c = 0; c < s.channels; ++c)
    if (s.dryZeroFrames[c] < n) {
      std::memset(s.dryPtr[2 * c], 0, n * sizeof(float));
      std::memset(s.dryPtr[2 * c + 1], 0, n * sizeof(float));
    }
  for (int i = 0; i < 4; ++i) std::memset(s.fxPtr[i], 0, n * sizeof(float));
  ProcessTimed(s, n);
  float* __restrict sumL = s.sum.data();
  float* __restrict sumR = sumL + kMaxBlock;
  std::memset(sumL, 0, n * sizeof(float));
  std::memset(sumR, 0, n * sizeof(float));
  const float step = 1.0f / static_cast<float>(n);
  // Meters fall by about 60 dB in 0.7 s.
  const float fall = std::exp(-10.0f * static_cast<float>(n) / static_cast<float>(s.rate));

  for (int c = 0; c < s.channels; ++c) {
    Stream::Channel& k = s.ch[c];
    int slot = k.fontSlot;
    float fontVol = 1.0f;
    if (slot >= 0)
      if (Font* f = fonts_[slot].load(std::memory_order_seq_cst)) fontVol = f->volume;
    // A silenced channel (kEventGate 0) ramps to nothing over this block like any gain change.
    float target = k.gate ? static_cast<float>(k.mix.load()) / 100.0f * fontVol : 0.0f;
    // After silence there is nothing to ramp from: a note that starts with a mute (or a new mix
    // level) in the same block is not heard through the old gain.
    if (s.dryZeroFrames[c] > 0) k.gain = target;
    float g0 = k.gain, dg = (target - g0) * step;
    k.gain = target;
    const float* L = s.dryPtr[2 * c];
    const float* R = s.dryPtr[2 * c + 1];
    const bool tapped = tap && c < tap->count;
    const bool silent = AllZero(L, n) && AllZero(R, n);
    s.dryZeroFrames[c] = silent ? std::max(n, s.dryZeroFrames[c]) : 0;
    {
      float level = k.level.load() * fall;
      if (!silent) level = std::max(level, std::max(PeakOf(L, n), PeakOf(R, n)) * target);
      k.level = level < 1e-5f ? 0.0f : level;
    }
    if (k.chain.Empty() && !tapped) {
      if (silent) continue;  // a channel without voices adds nothing
      if (dg == 0.0f) {
        AddScaled(sumL, L, g0, n);
        AddScaled(sumR, R, g0, n);
      } else {
        AddRamped(sumL, L, g0, dg, n);
        AddRamped(sumR, R, g0, dg, n);
      }
      continue;
    }
    // The channel's processors work on interleaved stereo, in a buffer of the channel's own
    // that stays zero while the channel and its processors are silent.
    float* x = &s.chanOut[static_cast<std::size_t>(c) * 2 * kMaxBlock];
    if (!silent)
      InterleaveScaled(x, L, R, g0, dg, n);
    else if (s.chanOutZeroFrames[c] < n)
      std::memset(x, 0, 2 * n * sizeof(float));
    SynthHandle chHandle =
        kChannelKind | (static_cast<std::uint32_t>(s.slot) << 8) | static_cast<std::uint32_t>(c);
    if (!k.chain.Empty()) k.chain.ProcessFloat(chHandle, x, n);
    if (!silent || !AllZero(x, 2 * n)) {
      AddDeinterleaved(sumL, sumR, x, n);
      s.chanOutZeroFrames[c] = 0;
    } else {
      s.chanOutZeroFrames[c] = std::max(n, s.chanOutZeroFrames[c]);
    }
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

  // Reverb return: pre-delay, low cut, level.
  {
    const std::uint32_t ringFrames = static_cast<std::uint32_t>(s.revDelay.size() / 2);
    const std::uint32_t delay = std::min<std::uint32_t>(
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
    float* ring = s.revDelay.data();
    const float* inL = s.fxPtr[0];
    const float* inR = s.fxPtr[1];
    float xL = s.hpX[0], xR = s.hpX[1], yL = s.hpY[0], yR = s.hpY[1];
    std::uint32_t w = static_cast<std::uint32_t>(s.revPos);
    for (std::uint32_t i = 0; i < n;) {
      const std::uint32_t r = w >= delay ? w - delay : w + ringFrames - delay;
      // A stretch where neither end wraps and no write reaches a frame still to be read.
      const std::uint32_t m = std::min({n - i, ringFrames - w, ringFrames - r, ringFrames - delay});
      InterleaveScaled(ring + 2 * w, inL + i, inR + i, 1.0f, 0.0f, m);
      const float* rd = ring + 2 * r;
      if (lowCut > 0) {
        float* __restrict y = s.scratch.data();
        LowCutPairs(y, rd, m, a, xL, xR, yL, yR);
        rd = y;
      }
      AddDeinterleavedScaled(sumL + i, sumR + i, rd, g0, dg, m, i);
      i += m;
      w += m;
      if (w == ringFrames) w = 0;
    }
    s.hpX[0] = xL;
    s.hpX[1] = xR;
    s.hpY[0] = yL;
    s.hpY[1] = yR;
    s.revPos = w;
    s.revGain = target;
  }
  // Chorus return: pre-delay, level.
  {
    const std::uint32_t ringFrames = static_cast<std::uint32_t>(s.choDelay.size() / 2);
    const std::uint32_t delay = std::min<std::uint32_t>(
        s.fx[kEventChorusDelay - kFxFirstEvent] * s.rate / 10000, ringFrames - 1);
    float target = static_cast<float>(s.fx[kEventChorusLevel - kFxFirstEvent]) / 100.0f;
    float g0 = s.choGain, dg = (target - g0) * step;
    float* ret = s.chorusReturn.data();
    float* ring = s.choDelay.data();
    const float* inL = s.fxPtr[2];
    const float* inR = s.fxPtr[3];
    std::uint32_t w = static_cast<std::uint32_t>(s.choPos);
    for (std::uint32_t i = 0; i < n;) {
      const std::uint32_t r = w >= delay ? w - delay : w + ringFrames - delay;
      const std::uint32_t m = std::min({n - i, ringFrames - w, ringFrames - r, ringFrames - delay});
      InterleaveScaled(ring + 2 * w, inL + i, inR + i, 1.0f, 0.0f, m);
      CopyScaled(ret + 2 * i, ring + 2 * r, g0, dg, m, i);
      i += m;
      w += m;
      if (w == ringFrames) w = 0;
    }
    AddDeinterleaved(sumL, sumR, ret, n);
    s.choPos = w;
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
      for (std::uint32_t i = 0; i < n; ++i) {
        sumL[i] += x[2 * i] - ret[2 * i] * send;
        sumR[i] += x[2 * i + 1] - ret[2 * i + 1] * send;
      }
    }
  }
  // Master volume, and back to interleaved stereo.
  float target = static_cast<float>(s.master.load()) / 16383.0f;
  float g0 = s.masterApplied, dg = (target - g0) * step;
  InterleaveScaled(out, sumL, sumR, g0, dg, n);
  s.masterApplied = target;
}

int FluidSynthLayer::ChannelGetData(SynthHandle handle, void* buffer, std::uint32_t bytes) {
  Reclaimer::Reader in(reclaim_);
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
  // A new period: events that arrived during the last one are placed in this one.
  const std::int64_t clock = s->clockNs.load(std::memory_order_acquire);
  if (clock != s->periodStart) {
    s->prevPeriodStart = s->periodStart;
    s->periodStart = clock;
    s->periodPos = 0;
    s->liveClockNs.store(clock, std::memory_order_release);
  }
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
      ToInt16(out, s->mix.data(), 2 * n);
      s->chain.Process16(s->handle, out, n, s->scratch.data());
    }
    done += n;
    s->periodPos += n;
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
