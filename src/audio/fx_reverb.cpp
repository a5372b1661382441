#include "audio/fx_reverb.h"

#include <algorithm>
#include <cmath>

namespace tavik {
namespace {
// Mutually prime comb and allpass lengths at 44.1 kHz; the right side is spread a little.
constexpr int kCombLen[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassLen[4] = {556, 441, 341, 225};
constexpr int kSpread = 23;
constexpr float kWetScale = 0.015f;  // keeps the summed combs near the input level
}  // namespace

FxReverb::FxReverb(int rate) : rate_(rate > 0 ? rate : 44100) {
  double scale = rate_ / 44100.0;
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < 8; ++i)
      comb_[s][i].buf.assign(std::max(1, int((kCombLen[i] + s * kSpread) * scale)), 0.0f);
    for (int i = 0; i < 4; ++i)
      allpass_[s][i].buf.assign(std::max(1, int((kAllpassLen[i] + s * kSpread) * scale)), 0.0f);
  }
  Update();
}

bool FxReverb::SetParameters(const float* p, int count) {
  if (!p || count < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(p[i])) return false;
  inGain_ = std::clamp(p[0], -96.0f, 0.0f);
  mix_ = std::clamp(p[1], -96.0f, 0.0f);
  time_ = std::clamp(p[2], 1.0f, 3000.0f);
  hfRatio_ = std::clamp(p[3], 0.001f, 0.999f);
  // Release: a renderer that sees the new version also sees the values stored above.
  version_.fetch_add(1, std::memory_order_release);
  return true;
}

bool FxReverb::GetParameters(float* p, int count) const {
  if (!p || count < 4) return false;
  p[0] = inGain_;
  p[1] = mix_;
  p[2] = time_;
  p[3] = hfRatio_;
  return true;
}

void FxReverb::Update() {
  inLinear_ = std::pow(10.0f, inGain_.load() / 20.0f);
  mixLinear_ = mix_.load() <= -96.0f ? 0.0f : std::pow(10.0f, mix_.load() / 20.0f);
  double t = time_.load() / 1000.0, tHf = t * hfRatio_.load();
  for (auto& side : comb_) {
    for (Comb& c : side) {
      double delay = double(c.buf.size()) / rate_;
      double g = std::pow(10.0, -3.0 * delay / t);      // loop gain for the full time
      double gHf = std::pow(10.0, -3.0 * delay / tHf);  // loop gain at the top of the band
      c.feedback = float(g);
      // One-pole low-pass y = (1-d) x + d y1 has gain (1-d)/(1+d) at Nyquist.
      c.damp = float(std::clamp((g - gHf) / (g + gHf), 0.0, 0.99));
    }
  }
}

void FxReverb::Process(float* x, std::uint32_t frames) {
  const std::uint32_t v = version_.load(std::memory_order_acquire);
  if (v != applied_) {
    applied_ = v;
    Update();
  }
  for (std::uint32_t i = 0; i < frames; ++i) {
    float inL = x[2 * i] * inLinear_, inR = x[2 * i + 1] * inLinear_;
    float mono = (inL + inR) * kWetScale;
    for (int s = 0; s < 2; ++s) {
      float acc = 0;
      for (Comb& c : comb_[s]) {
        float out = c.buf[c.pos];
        c.store = out * (1.0f - c.damp) + c.store * c.damp;
        c.buf[c.pos] = mono + c.store * c.feedback;
        if (++c.pos == c.buf.size()) c.pos = 0;
        acc += out;
      }
      for (Allpass& a : allpass_[s]) {
        float b = a.buf[a.pos];
        float out = b - acc;
        a.buf[a.pos] = acc + b * 0.5f;
        if (++a.pos == a.buf.size()) a.pos = 0;
        acc = out;
      }
      float dry = s == 0 ? inL : inR;
      x[2 * i + s] = dry + acc * mixLinear_;
    }
  }
  // Clear denormal tails in the comb memories.
  for (auto& side : comb_)
    for (Comb& c : side)
      if (std::abs(c.store) < 1e-20f) c.store = 0;
}

}  // namespace tavik
