#include "audio/dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sample_ops.h"

namespace tavik {

int ShapeCurve(int percent, int value) {
  const int p = (percent * 64) / 100;
  auto once = [p](int x) {
    // Single-precision intermediates, exact sum, nearest integer with ties to even.
    const float t = static_cast<float>(x) / 127.0f;
    const float u = 1.0f - t;
    const float t2 = t * t;
    const float ut = u * t;
    const double y = 2.0 * p * static_cast<double>(ut) + 127.0 * static_cast<double>(t2);
    return static_cast<int>(std::nearbyint(y));
  };
  return once(once(value));
}

float OutputReverbMixDb(int level) {
  const int d = 21 - level;
  return -static_cast<float>(d * d) / 20.0f;
}

DspState::~DspState() {
  // The stream must be gone (or every processor removed) before the state is destroyed; what
  // is still retired goes with DelayReclaim.
  for (auto& d : ChannelDelay) delete d.block.exchange(nullptr);
}

void DspState::SetChannelDelaySend(int channel, int send) {
  if (channel < 0 || channel >= 32) return;
  ChannelDelayState& d = ChannelDelay[channel];
  d.send = send;
  float gain = static_cast<float>(ShapeCurve(80, ShapeCurve(DelayLevel, send))) / 128.0f;
  if (gain > 0.95f) gain = 0.95f;
  d.sendGain = gain;
}

void DspState::SetDelayParams(int rate, int type, int timeMs, int level, int feedbackPercent) {
  DelayTimeMs = timeMs;
  DelayFeedbackPercent = feedbackPercent;
  const std::int32_t frames = (rate * timeMs) / 1000;
  DelayType = type;
  DelayLevel = level;
  DelayLengthFrames = frames;
  DelayFeedbackGain = static_cast<float>(feedbackPercent) / 100.0f;
  for (int ch = 0; ch < 32; ++ch) {
    ChannelDelayState& d = ChannelDelay[ch];
    if (d.dspHandle == 0) continue;
    PublishDelayBuffer(ch, frames);
    if (d.send != 0) SetChannelDelaySend(ch, d.send);
  }
  ReclaimDelayBuffers();
}

void DspState::PublishDelayBuffer(int channel, std::int32_t frames) {
  ChannelDelayState& d = ChannelDelay[channel];
  if (frames < 0) frames = 0;
  const DelayBlock* cur = d.block.load(std::memory_order_relaxed);  // only this thread stores
  if (cur != nullptr && cur->length == frames) return;
  auto b = std::make_unique<DelayBlock>();
  b->data = std::make_unique<float[]>(2 * static_cast<std::size_t>(frames));
  b->length = frames;
  b->serial = ++delaySerial_;
  DelayReclaim.Retire(std::unique_ptr<DelayBlock>(d.block.exchange(b.release())));
}

void DspState::ReclaimDelayBuffers() {
  // Two steps with no processor call in between free all that was retired before them.
  DelayReclaim.Collect();
  DelayReclaim.Collect();
}

void DspState::InstallChannelDelay(Synth& synth, SynthHandle stream, int channel) {
  if (channel < 0 || channel >= 32) return;
  ChannelDelayState& d = ChannelDelay[channel];
  if (d.dspHandle != 0) return;
  delayUser_[channel] = DelayUser{this, channel};
  PublishDelayBuffer(channel, DelayLengthFrames);
  ReclaimDelayBuffers();
  d.channelHandle = synth.StreamGetChannel(stream, channel);
  if (d.channelHandle == 0) return;  // no channel output: the channel simply has no delay
  d.dspHandle = synth.ChannelSetDSP(d.channelHandle, &DspState::ChannelDelayProc,
                                    DelayProcUser(channel), kChannelDelayPriority);
}

void DspState::RemoveChannelDelay(Synth& synth, SynthHandle, int channel) {
  if (channel < 0 || channel >= 32) return;
  ChannelDelayState& d = ChannelDelay[channel];
  if (d.dspHandle == 0) return;
  synth.ChannelRemoveDSP(d.channelHandle, d.dspHandle);
  d.dspHandle = 0;
}

void DspState::InstallStereoEnhancer(Synth& synth, SynthHandle stream, bool floatSamples) {
  RemoveStereoEnhancer(synth, stream);
  StereoHandle = synth.ChannelSetDSP(
      stream, floatSamples ? &DspState::StereoEnhanceFloatProc : &DspState::StereoEnhance16Proc,
      this, kStereoPriority);
}

void DspState::RemoveStereoEnhancer(Synth& synth, SynthHandle stream) {
  if (StereoHandle == 0) return;
  synth.ChannelRemoveDSP(stream, StereoHandle);
  StereoHandle = 0;
}

void DspState::EnableOutputReverb(Synth& synth, SynthHandle stream, int level) {
  DisableOutputReverb(synth, stream);
  ReverbHandle = synth.ChannelSetFX(stream, kFxReverb, kOutputReverbPriority);
  SetOutputReverbLevel(synth, level);
}

void DspState::DisableOutputReverb(Synth& synth, SynthHandle stream) {
  if (ReverbHandle == 0) return;
  synth.ChannelRemoveFX(stream, ReverbHandle);
  ReverbHandle = 0;
}

void DspState::SetOutputReverbLevel(Synth& synth, int level) {
  if (ReverbHandle == 0) return;
  const float params[4] = {0.0f, OutputReverbMixDb(level), 500.0f, 0.01f};
  synth.FXSetParameters(ReverbHandle, params, 4);
}

namespace {

void SetBand(Synth& synth, SynthHandle stream, std::atomic<SynthHandle>& handle, int priority,
             float centre, int gainDb) {
  if (handle == 0) handle = synth.ChannelSetFX(stream, kFxParamEq, priority);
  const float params[3] = {centre, 36.0f, static_cast<float>(gainDb)};
  synth.FXSetParameters(handle, params, 3);
}

void RemoveBand(Synth& synth, SynthHandle stream, std::atomic<SynthHandle>& handle) {
  if (handle == 0) return;
  synth.ChannelRemoveFX(stream, handle);
  handle = 0;
}

}  // namespace

void DspState::SetBassBoost(Synth& synth, SynthHandle stream, int gainDb) {
  if (gainDb == 0) return RemoveBassBoost(synth, stream);
  if (!BoostEnabled) return;
  SetBand(synth, stream, BassHandle, kBassPriority, 100.0f, gainDb);
}

void DspState::RemoveBassBoost(Synth& synth, SynthHandle stream) {
  RemoveBand(synth, stream, BassHandle);
}

void DspState::SetTrebleBoost(Synth& synth, SynthHandle stream, int gainDb) {
  if (gainDb == 0) return RemoveTrebleBoost(synth, stream);
  if (!BoostEnabled) return;
  SetBand(synth, stream, TrebleHandle, kTreblePriority, 15000.0f, gainDb);
}

void DspState::RemoveTrebleBoost(Synth& synth, SynthHandle stream) {
  RemoveBand(synth, stream, TrebleHandle);
}

// ---- Processors (audio thread: no allocation, no lock) ----

namespace {

// Echoes this far below full scale are dropped: far under the 16-bit floor, and before the
// feedback loop decays into denormal numbers, which are slow on every x86 processor.
constexpr float kQuietEcho = 1e-7f;

// One delay type on interleaved stereo, as element-wise operations over four floats (two
// frames): `r` is the ring, `x` the channel's signal, `p` the ring with its two sides swapped.
// x := x + tap; r := (tap * feedback + x) * send, with the x of before. The taps per type:
//   1 (normal): echo L to L, R to R;   2 (cross): L to R, R to L;   3 (mono): (L + R) / 2 to both.
template <int Type>
inline float Tap(float r, float p) {
  if constexpr (Type == 1) return r;
  if constexpr (Type == 2) return p;
  return (r + p) * 0.5f;
}

#if defined(__SSE2__)
template <int Type>
inline __m128 Tap4(__m128 r) {
  if constexpr (Type == 1) return r;
  const __m128 p = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 3, 0, 1));
  if constexpr (Type == 2) return p;
  return _mm_mul_ps(_mm_add_ps(r, p), _mm_set1_ps(0.5f));
}
#endif

// Runs one type over `frames` frames of io against the ring from pos, in stretches that do not
// wrap (ring and io never overlap). Returns the largest echo level written to the ring.
template <int Type>
float RunDelay(float* ring, std::int32_t length, std::int32_t& pos, float* io, std::uint32_t frames,
               float S, float F) {
  float peak = 0.0f;
  std::uint32_t i = 0;
  while (i < frames) {
    const std::uint32_t n =
        std::min<std::uint32_t>(frames - i, static_cast<std::uint32_t>(length - pos));
    float* __restrict r = ring + 2 * pos;
    float* __restrict x = io + 2 * i;
    std::uint32_t j = 0;
#if defined(__SSE2__)
    const __m128 s4 = _mm_set1_ps(S), f4 = _mm_set1_ps(F);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 peak4 = _mm_setzero_ps();
    for (; j + 2 <= n; j += 2) {
      const __m128 rv = _mm_loadu_ps(r + 2 * j);
      const __m128 xv = _mm_loadu_ps(x + 2 * j);
      const __m128 t = Tap4<Type>(rv);
      _mm_storeu_ps(x + 2 * j, _mm_add_ps(xv, t));
      const __m128 w = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(t, f4), xv), s4);
      _mm_storeu_ps(r + 2 * j, w);
      peak4 = _mm_max_ps(peak4, _mm_and_ps(w, magnitude));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, peak4);
    peak = std::max({peak, lanes[0], lanes[1], lanes[2], lanes[3]});
#endif
    for (; j < n; ++j) {
      float* rf = r + 2 * j;
      float* xf = x + 2 * j;
      const float tL = Tap<Type>(rf[0], rf[1]), tR = Tap<Type>(rf[1], rf[0]);
      const float iL = xf[0], iR = xf[1];
      xf[0] = iL + tL;
      xf[1] = iR + tR;
      rf[0] = (tL * F + iL) * S;
      rf[1] = (tR * F + iR) * S;
      peak = std::max({peak, std::abs(rf[0]), std::abs(rf[1])});
    }
    i += n;
    pos += static_cast<std::int32_t>(n);
    if (pos >= length) pos = 0;
  }
  return peak;
}

}  // namespace

void DspState::ChannelDelayProc(SynthHandle, SynthHandle, void* buffer, std::uint32_t bytes,
                                void* user) {
  auto* u = static_cast<DelayUser*>(user);
  if (u == nullptr || u->dsp == nullptr) return;
  DspState& s = *u->dsp;
  ChannelDelayState& d = s.ChannelDelay[u->channel];
  if (d.send == 0) {
    d.filled = 0;
    d.position = 0;
    d.quiet = false;
    d.quietFrames = 0;
    return;
  }
  Reclaimer::Reader in(s.DelayReclaim);
  const DelayBlock* b = d.block.load(std::memory_order_seq_cst);
  if (b == nullptr) return;     // no buffer yet: the block passes dry
  if (b->serial != d.serial) {  // a new length: record a whole ring again before any echo
    d.serial = b->serial;
    d.filled = 0;
    d.position = 0;
    d.length = b->length;
    d.quiet = false;
    d.quietFrames = 0;
  }
  const std::int32_t length = d.length;
  if (length == 0) return;
  float* ring = b->data.get();
  float* io = static_cast<float*>(buffer);
  const std::uint32_t frames = bytes / 8;
  const float S = d.sendGain;
  std::int32_t pos = d.position;

  if (d.filled < length) {
    std::uint32_t i = 0;
    while (i < frames) {
      const std::uint32_t n =
          std::min<std::uint32_t>(frames - i, static_cast<std::uint32_t>(length - pos));
      float* __restrict r = ring + 2 * pos;
      const float* __restrict x = io + 2 * i;
      for (std::uint32_t j = 0; j < 2 * n; ++j) r[j] = x[j] * S;
      i += n;
      pos += static_cast<std::int32_t>(n);
      if (pos >= length) pos = 0;
    }
    d.filled += static_cast<std::int32_t>(frames);
    d.position = pos;
    return;
  }

  const std::int32_t type = s.DelayType;
  if (type < 1 || type > 3) return;  // off: dry, and the ring stands still
  // Silence into a ring that holds only silence: nothing to add, nothing to store.
  const bool silentIn = AllZero(io, 2 * frames);
  if (silentIn && d.quiet) return;
  d.quiet = false;
  const float F = s.DelayFeedbackGain;
  float peak = 0.0f;
  switch (type) {
    case 1:
      peak = RunDelay<1>(ring, length, pos, io, frames, S, F);
      break;
    case 2:
      peak = RunDelay<2>(ring, length, pos, io, frames, S, F);
      break;
    default:
      peak = RunDelay<3>(ring, length, pos, io, frames, S, F);
      break;
  }
  d.position = pos;
  // Once a whole ring's worth of echoes has died away with no new sound, the ring is cleared
  // and the processor rests until the channel sounds again.
  if (silentIn && peak < kQuietEcho) {
    d.quietFrames += static_cast<std::int32_t>(frames);
    if (d.quietFrames >= length) {
      std::fill(ring, ring + 2 * static_cast<std::size_t>(length), 0.0f);
      d.quiet = true;
      d.quietFrames = 0;
    }
  } else {
    d.quietFrames = 0;
  }
}

void DspState::StereoEnhanceFloatProc(SynthHandle, SynthHandle, void* buffer, std::uint32_t bytes,
                                      void* user) {
  const auto* s = static_cast<const DspState*>(user);
  if (s == nullptr) return;
  const float w = s->StereoWidth;
  if (w < 0.001f) return;
  float* io = static_cast<float*>(buffer);
  const std::uint32_t frames = bytes / 8;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const float L = io[2 * i], R = io[2 * i + 1];
    const float M = (L + R) * 0.5f;
    const float D = (L - M) * w;
    io[2 * i] = L + D;
    io[2 * i + 1] = R - D;
  }
}

void DspState::StereoEnhance16Proc(SynthHandle, SynthHandle, void* buffer, std::uint32_t bytes,
                                   void* user) {
  const auto* s = static_cast<const DspState*>(user);
  if (s == nullptr) return;
  const float w = s->StereoWidth;
  if (w <= 0.001f) return;
  const std::int32_t A = static_cast<std::int32_t>(std::nearbyint(w * 256.0f));
  auto* io = static_cast<std::int16_t*>(buffer);
  const std::uint32_t frames = bytes / 4;
  auto clip = [](std::int32_t v) -> std::int16_t {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  };
  for (std::uint32_t i = 0; i < frames; ++i) {
    const std::int32_t L = io[2 * i], R = io[2 * i + 1];
    const std::int32_t H = (L + R) / 2;
    const std::int32_t D = ((L - H) * A) / 256;
    io[2 * i] = clip(L + D);
    io[2 * i + 1] = clip(R - D);
  }
}

}  // namespace tavik
