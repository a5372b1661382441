#include "audio/dsp.h"

#include <cmath>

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
  DelayType = type;
  DelayLevel = level;
  DelayLengthFrames = (rate * timeMs) / 1000;
  DelayFeedbackGain = static_cast<float>(feedbackPercent) / 100.0f;
  for (int ch = 0; ch < 32; ++ch) {
    ChannelDelayState& d = ChannelDelay[ch];
    if (d.dspHandle != 0 && d.send != 0) {
      d.wantedLength = DelayLengthFrames.load();
      SetChannelDelaySend(ch, d.send);
    }
  }
}

}  // namespace tavik
