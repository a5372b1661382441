// The output reverb: input gain (dB), reverb mix (dB), reverb time (ms) and high-frequency time
// ratio. A stereo network of eight damped feedback combs and four series allpasses per side; each
// comb's feedback gives the requested decay to -60 dB, and the low-pass inside its loop makes
// high frequencies die away in ratio x time. The output is the input scaled by the input gain
// plus the reverberated signal scaled by the mix gain. Buffers are allocated at construction;
// the audio thread never allocates.
#pragma once

#include <atomic>
#include <vector>

#include "audio/fx_effect.h"
#include "core/relaxed.h"

namespace tavik {

class FxReverb : public FxEffect {
 public:
  explicit FxReverb(int rate);
  void Process(float* interleaved, std::uint32_t frames) override;
  // {input gain dB (-96..0), mix dB (-96..0), time ms (1..3000), HF ratio (0.001..0.999)}
  bool SetParameters(const float* params, int count) override;
  bool GetParameters(float* params, int count) const override;

 private:
  struct Comb {
    std::vector<float> buf;
    std::size_t pos = 0;
    float feedback = 0, damp = 0, store = 0;
  };
  struct Allpass {
    std::vector<float> buf;
    std::size_t pos = 0;
  };
  void Update();
  int rate_;
  Relaxed<float> inGain_{0.0f}, mix_{0.0f}, time_{1000.0f}, hfRatio_{0.001f};
  std::atomic<std::uint32_t> version_{1};  // bumped after the values change
  std::uint32_t applied_ = 0;
  float inLinear_ = 1, mixLinear_ = 1;
  Comb comb_[2][8];
  Allpass allpass_[2][4];
};

}  // namespace tavik
