// The library effects a stream can carry (the parametric equaliser band and the output reverb):
// our own DSP behind one small interface so the processor chain can run them in priority order
// beside plain processors. Parameters are set from the window thread and picked up by the audio
// thread at the start of its next block; every shared value is a relaxed atomic word.
#pragma once

#include <cstdint>

namespace tavik {

class FxEffect {
 public:
  virtual ~FxEffect() = default;
  // Audio thread: processes interleaved stereo float frames in place.
  virtual void Process(float* interleaved, std::uint32_t frames) = 0;
  // Window thread. False when count does not fit the effect's parameter record.
  virtual bool SetParameters(const float* params, int count) = 0;
  virtual bool GetParameters(float* params, int count) const = 0;
};

}  // namespace tavik
