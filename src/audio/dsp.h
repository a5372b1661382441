// u_dsp: the program's own processing of what the synthesizer renders: the per-channel delay,
// the stereo widener, the output reverb and the bass and treble bands, and ShapeCurve.
//
// Threads: the processors run on the audio thread; SetChannelDelaySend and ClearChannelDelay
// are called from the MIDI input threads too, the rest from the window thread. Every shared
// value is a relaxed atomic word; the ring buffers are resized only on the audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "app/relaxed.h"
#include "audio/synth.h"

namespace tavik {

// Maps 0-127 onto 0-127 through a percentage (0-200; 100 = identity), bit-exact.
int ShapeCurve(int percent, int value);

struct ChannelDelayState {
  Relaxed<SynthHandle> channelHandle{0};
  Relaxed<SynthHandle> dspHandle{0};
  std::int32_t position = 0;  // audio thread only
  std::int32_t filled = 0;    // audio thread only
  Relaxed<std::int32_t> send{0};
  Relaxed<float> sendGain{0.0f};
  std::vector<float> buffer;  // stereo frames; audio thread only
  std::int32_t length = 0;    // audio thread only
  Relaxed<std::int32_t> wantedLength{0};
};

struct DspState {
  ChannelDelayState ChannelDelay[32];
  Relaxed<std::int32_t> DelayLengthFrames{15000};
  Relaxed<std::int32_t> DelayType{3};
  Relaxed<std::int32_t> DelayLevel{100};
  Relaxed<float> DelayFeedbackGain{0.5f};
  std::int32_t DelayRate = 44100, DelayTimeMs = 250, DelayFeedbackPercent = 100;
  Relaxed<float> StereoWidth{0.0f};
  Relaxed<bool> BoostEnabled{false};
  Relaxed<SynthHandle> StereoHandle{0}, ReverbHandle{0}, BassHandle{0}, TrebleHandle{0};
  Relaxed<std::int32_t> OutputReverbLevel{0};

  void SetChannelDelaySend(int channel, int send);
  void ClearChannelDelay(int channel) { SetChannelDelaySend(channel, 0); }
  void SetDelayParams(int rate, int type, int timeMs, int level, int feedbackPercent);
  // The processors, installation and output effects are declared beside their implementation.
};

}  // namespace tavik
