/*
 * Runs both sides of a stereo block through one set of biquad coefficients, with separate filter
 * state for each side. SetParameters stores the raw values and then bumps version_; Process
 * compares that with applied_ and calls Update before it filters. After construction the
 * coefficients are thus written only from Process, and limits are applied in Update, so
 * GetParameters returns the values as they were set.
 */
#include "audio/fx_eq.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tavik {

ParamEqBand::ParamEqBand(int rate) : rate_(rate > 0 ? rate : 44100) { Update(); }

bool ParamEqBand::SetParameters(const float* p, int count) {
  if (!p || count < 3) return false;
  // A NaN would pass through the clamps in Update and stay in the filter state for good.
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  centre_ = p[0];
  bandwidth_ = p[1];
  gain_ = p[2];
  // Release: a renderer that sees the new version also sees the values stored above.
  version_.fetch_add(1, std::memory_order_release);
  return true;
}

bool ParamEqBand::GetParameters(float* p, int count) const {
  if (!p || count < 3) return false;
  p[0] = centre_;
  p[1] = bandwidth_;
  p[2] = gain_;
  return true;
}

void ParamEqBand::Update() {
  // Keep the band inside what a biquad can do at this rate.
  double fc = std::clamp<double>(centre_.load(), 20.0, rate_ * 0.45);
  // Twelve semitones make one octave; the limits are a third of a semitone and 36 semitones.
  double octaves = std::clamp<double>(bandwidth_.load() / 12.0, 1.0 / 36.0, 3.0);
  double gain = std::clamp<double>(gain_.load(), -15.0, 15.0);
  // A is the square root of the linear gain, since the peak reaches A * A: +6 dB gives A = 1.41
  // and a peak of about 2.
  double A = std::pow(10.0, gain / 40.0);
  double w0 = 2.0 * M_PI * fc / rate_;
  double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0));
  double a0 = 1.0 + alpha / A;
  b0_ = (1.0 + alpha * A) / a0;
  b1_ = -2.0 * std::cos(w0) / a0;
  b2_ = (1.0 - alpha * A) / a0;
  a1_ = b1_;
  a2_ = (1.0 - alpha / A) / a0;
}

void ParamEqBand::Process(float* x, std::uint32_t frames) {
  const std::uint32_t v = version_.load(std::memory_order_acquire);
  if (v != applied_) {
    applied_ = v;
    Update();
  }
  for (int c = 0; c < 2; ++c) {
    double z1 = z_[c][0], z2 = z_[c][1];
    for (std::uint32_t i = 0; i < frames; ++i) {
      double in = x[2 * i + c];
      double out = b0_ * in + z1;  // transposed direct form II
      z1 = b1_ * in - a1_ * out + z2;
      z2 = b2_ * in - a2_ * out;
      x[2 * i + c] = static_cast<float>(out);
    }
    // Flush denormals on silence.
    if (std::abs(z1) < 1e-20) z1 = 0;
    if (std::abs(z2) < 1e-20) z2 = 0;
    z_[c][0] = z1;
    z_[c][1] = z2;
  }
}

double ParamEqBand::ResponseDb(double hz) const {
  std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / rate_);
  std::complex<double> h = (b0_ + b1_ * z + b2_ * z * z) / (1.0 + a1_ * z + a2_ * z * z);
  return 20.0 * std::log10(std::abs(h));
}

}  // namespace tavik
