#include "audio/dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

DelayBlock* NewBlock(std::int32_t frames) {
  auto* b = new DelayBlock;
  b->capacity = frames;
  b->data = new float[2 * static_cast<std::size_t>(frames)]();
  return b;
}

void FreeBlock(DelayBlock* b) {
  if (b == nullptr) return;
  delete[] b->data;
  delete b;
}

// Audio thread: hands a buffer to the window thread; false when every slot is still full.
// Only the audio thread fills slots, so a free slot it has seen stays free until it fills it.
bool Retire(ChannelDelayState& d, DelayBlock* b) {
  if (b == nullptr) return true;
  for (auto& slot : d.retired) {
    if (slot.load(std::memory_order_acquire) == nullptr) {
      slot.store(b, std::memory_order_release);
      return true;
    }
  }
  return false;
}

bool HasFreeRetiredSlot(const ChannelDelayState& d) {
  for (const auto& slot : d.retired)
    if (slot.load(std::memory_order_acquire) == nullptr) return true;
  return false;
}

// Audio thread: makes room for `want` frames without allocating. False while no big enough
// buffer has been offered yet.
bool EnsureCapacity(ChannelDelayState& d, std::int32_t want) {
  if (d.block != nullptr && d.block->capacity >= want) return true;
  if (!HasFreeRetiredSlot(d)) return false;
  DelayBlock* o = d.offered.exchange(nullptr, std::memory_order_acq_rel);
  if (o == nullptr) return false;
  if (o->capacity < want) {  // an offer made for an earlier, shorter length
    Retire(d, o);
    return false;
  }
  // Only this thread fills slots, so the free slot seen above is still free.
  Retire(d, d.block);
  d.block = o;
  return true;
}

}  // namespace

DspState::~DspState() {
  // The stream must be gone (or every processor removed) before the state is destroyed.
  for (auto& d : ChannelDelay) {
    FreeBlock(d.block);
    d.block = nullptr;
    FreeBlock(d.offered.exchange(nullptr));
    for (auto& slot : d.retired) FreeBlock(slot.exchange(nullptr));
  }
}

void DspState::SetChannelDelaySend(int channel, int send) {
  if (channel < 0 || channel >= 32) return;
  ChannelDelayState& d = ChannelDelay[channel];
  if (send > 0) d.wantedLength = DelayLengthFrames.load();
  d.send = send;
  float gain = static_cast<float>(ShapeCurve(80, ShapeCurve(DelayLevel, send))) / 128.0f;
  if (gain > 0.95f) gain = 0.95f;
  d.sendGain = gain;
}

void DspState::SetDelayParams(int rate, int type, int timeMs, int level, int feedbackPercent) {
  DelayRate = rate;
  DelayTimeMs = timeMs;
  DelayFeedbackPercent = feedbackPercent;
  const std::int32_t frames = (rate * timeMs) / 1000;
  // Room first, so a processor that sees the new length finds a buffer for it.
  for (int ch = 0; ch < 32; ++ch)
    if (ChannelDelay[ch].dspHandle != 0) PrepareDelayBuffer(ch, frames);
  DelayType = type;
  DelayLevel = level;
  DelayLengthFrames = frames;
  DelayFeedbackGain = static_cast<float>(feedbackPercent) / 100.0f;
  for (int ch = 0; ch < 32; ++ch) {
    ChannelDelayState& d = ChannelDelay[ch];
    if (d.dspHandle != 0 && d.send != 0) {
      d.wantedLength = DelayLengthFrames.load();
      SetChannelDelaySend(ch, d.send);
    }
  }
}

void DspState::PrepareDelayBuffer(int channel, std::int32_t frames) {
  ChannelDelayState& d = ChannelDelay[channel];
  for (auto& slot : d.retired) FreeBlock(slot.exchange(nullptr, std::memory_order_acq_rel));
  if (frames <= d.preparedCapacity) return;
  DelayBlock* b = NewBlock(frames);
  // An offer the processor has not taken yet is smaller: it is ours again to free.
  FreeBlock(d.offered.exchange(b, std::memory_order_acq_rel));
  d.preparedCapacity = frames;
}

void DspState::CollectDelayBuffers() {
  const std::int32_t frames = DelayLengthFrames;
  for (int ch = 0; ch < 32; ++ch) {
    ChannelDelayState& d = ChannelDelay[ch];
    if (d.dspHandle != 0) {
      PrepareDelayBuffer(ch, frames);
    } else {
      for (auto& slot : d.retired) FreeBlock(slot.exchange(nullptr, std::memory_order_acq_rel));
    }
  }
}

void DspState::InstallChannelDelay(Synth& synth, SynthHandle stream, int channel) {
  if (channel < 0 || channel >= 32) return;
  ChannelDelayState& d = ChannelDelay[channel];
  if (d.dspHandle != 0) return;
  delayUser_[channel] = DelayUser{this, channel};
  PrepareDelayBuffer(channel, DelayLengthFrames);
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
  OutputReverbLevel = level;
  if (ReverbHandle == 0) return;
  const float params[4] = {0.0f, OutputReverbMixDb(level), 500.0f, 0.01f};
  synth.FXSetParameters(ReverbHandle, params, 4);
}

namespace {

void SetBand(Synth& synth, SynthHandle stream, Relaxed<SynthHandle>& handle, int priority,
             float centre, int gainDb) {
  if (handle == 0) handle = synth.ChannelSetFX(stream, kFxParamEq, priority);
  const float params[3] = {centre, 36.0f, static_cast<float>(gainDb)};
  synth.FXSetParameters(handle, params, 3);
}

void RemoveBand(Synth& synth, SynthHandle stream, Relaxed<SynthHandle>& handle) {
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
// Runs op on each stereo frame of io and the ring slot at pos, in stretches that do not wrap,
// so the inner loop has no per-sample wrap test (ring and io never overlap).
template <class Op>
void RunRing(float* ring, std::int32_t length, std::int32_t& pos, float* io, std::uint32_t frames,
             Op op) {
  std::uint32_t i = 0;
  while (i < frames) {
    const std::uint32_t n =
        std::min<std::uint32_t>(frames - i, static_cast<std::uint32_t>(length - pos));
    float* __restrict r = ring + 2 * pos;
    float* __restrict x = io + 2 * i;
    for (std::uint32_t j = 0; j < n; ++j) op(r + 2 * j, x + 2 * j);
    i += n;
    pos += static_cast<std::int32_t>(n);
    if (pos >= length) pos = 0;
  }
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
    return;
  }
  std::int32_t want = d.wantedLength;
  if (want < 0) want = 0;
  if (want != d.length) {
    if (!EnsureCapacity(d, want)) return;  // room not ready yet: pass the block dry this time
    d.filled = 0;
    d.position = 0;
    d.length = want;
  }
  const std::int32_t length = d.length;
  if (length == 0) return;
  float* ring = d.block->data;
  float* io = static_cast<float*>(buffer);
  const std::uint32_t frames = bytes / 8;
  const float S = d.sendGain;
  std::int32_t pos = d.position;

  if (d.filled < length) {
    RunRing(ring, length, pos, io, frames, [S](float* r, const float* x) {
      r[0] = x[0] * S;
      r[1] = x[1] * S;
    });
    d.filled += static_cast<std::int32_t>(frames);
    d.position = pos;
    return;
  }

  const std::int32_t type = s.DelayType;
  const float F = s.DelayFeedbackGain;
  switch (type) {
    case 1:
      RunRing(ring, length, pos, io, frames, [S, F](float* r, float* x) {
        const float dL = r[0], dR = r[1], iL = x[0], iR = x[1];
        x[0] = iL + dL;
        x[1] = iR + dR;
        r[0] = (dL * F + iL) * S;
        r[1] = (dR * F + iR) * S;
      });
      break;
    case 2:
      RunRing(ring, length, pos, io, frames, [S, F](float* r, float* x) {
        const float dL = r[0], dR = r[1], iL = x[0], iR = x[1];
        x[0] = iL + dR;
        x[1] = iR + dL;
        r[0] = (dR * F + iL) * S;
        r[1] = (dL * F + iR) * S;
      });
      break;
    case 3:
      RunRing(ring, length, pos, io, frames, [S, F](float* r, float* x) {
        const float m = (r[0] + r[1]) * 0.5f, iL = x[0], iR = x[1];
        x[0] = iL + m;
        x[1] = iR + m;
        const float mf = m * F;
        r[0] = (mf + iL) * S;
        r[1] = (mf + iR) * S;
      });
      break;
    default:  // off: dry, and the ring stands still
      break;
  }
  d.position = pos;
}

void DspState::StereoEnhanceFloatProc(SynthHandle, SynthHandle, void* buffer,
                                      std::uint32_t bytes, void* user) {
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
