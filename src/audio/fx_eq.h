// One peaking equaliser band: centre frequency (Hz), bandwidth (semitones) and gain (dB), as a
// biquad per side (the usual constant-Q peaking design). The audio thread recomputes the
// coefficients when the parameters change, keeping its filter state so a change does not click.
#pragma once

#include <atomic>

#include "audio/fx_effect.h"
#include "core/relaxed.h"

namespace tavik {

struct EqParams {
  float centre = 100.0f;    // Hz
  float bandwidth = 12.0f;  // semitones
  float gain = 0.0f;        // dB
};

class ParamEqBand : public FxEffect {
 public:
  explicit ParamEqBand(int rate);
  void Process(float* interleaved, std::uint32_t frames) override;
  bool SetParameters(const float* params, int count) override;  // {centre, bandwidth, gain}
  bool GetParameters(float* params, int count) const override;

  // The band's gain at a frequency in dB, from the current coefficients (for checks and tests).
  double ResponseDb(double hz) const;

 private:
  void Update();
  int rate_;
  Relaxed<float> centre_{100.0f}, bandwidth_{12.0f}, gain_{0.0f};
  std::atomic<std::uint32_t> version_{1};  // bumped after the values change
  std::uint32_t applied_ = 0;              // audio thread
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z_[2][2] = {{0, 0}, {0, 0}};
};

}  // namespace tavik
