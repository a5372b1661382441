// u_dsp: the program's own processing of what the synthesizer renders: the per-channel delay,
// the stereo widener, the output reverb and the bass and treble bands, and ShapeCurve.
//
// Threads: the processors run on the audio thread; SetChannelDelaySend and ClearChannelDelay
// are called from the MIDI input threads too, the rest from the window thread. Every shared
// value is a relaxed atomic word.
//
// Delay ring buffers: the audio thread never allocates or frees. The window thread prepares a
// buffer big enough for the wanted length (InstallChannelDelay, SetDelayParams) and offers it;
// the processor takes the offer when it needs more room and hands its old buffer back through a
// retired slot, which the window thread frees later (CollectDelayBuffers). Shrinking only
// changes the length in use.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/relaxed.h"
#include "core/synth.h"

namespace tavik {

// Maps 0-127 onto 0-127 through a percentage (0-200; 100 = identity), bit-exact.
int ShapeCurve(int percent, int value);

// Attachment priorities on the stream (higher runs first) and on a channel's own output.
constexpr int kStereoPriority = 40;
constexpr int kOutputReverbPriority = 30;
constexpr int kChannelDelayPriority = 20;
constexpr int kBassPriority = 15;
constexpr int kTreblePriority = 10;

// Ring buffer storage of stereo float frames; owned by exactly one of: the window thread (being
// prepared or retired), an offer slot, or the processor.
struct DelayBlock {
  float* data = nullptr;  // 2 * capacity floats
  std::int32_t capacity = 0;
};

struct ChannelDelayState {
  Relaxed<SynthHandle> channelHandle{0};
  Relaxed<SynthHandle> dspHandle{0};
  std::int32_t position = 0;  // audio thread only
  std::int32_t filled = 0;    // audio thread only
  Relaxed<std::int32_t> send{0};
  Relaxed<float> sendGain{0.0f};
  DelayBlock* block = nullptr;  // the buffer in use; audio thread only (window thread at teardown)
  std::int32_t length = 0;      // audio thread only
  // Audio thread only: frames in a row whose echoes were all below hearing, and whether the
  // ring has been cleared after a whole length of them (then silence passes untouched).
  std::int32_t quietFrames = 0;
  bool quiet = false;
  Relaxed<std::int32_t> wantedLength{0};
  std::atomic<DelayBlock*> offered{nullptr};  // window thread -> processor
  // Buffers the processor has let go of, for the window thread to free.
  static constexpr int kRetiredSlots = 4;
  std::atomic<DelayBlock*> retired[kRetiredSlots] = {};
  std::int32_t preparedCapacity = 0;  // window thread only: the largest buffer handed over
};

struct DspState {
  DspState() = default;
  DspState(const DspState&) = delete;
  DspState& operator=(const DspState&) = delete;
  ~DspState();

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

  // Delay send of one channel (0-127; 0 = off, which also empties the channel's history).
  void SetChannelDelaySend(int channel, int send);
  void ClearChannelDelay(int channel) { SetChannelDelaySend(channel, 0); }
  void SetDelayParams(int rate, int type, int timeMs, int level, int feedbackPercent);

  // Per-channel delay processors on the channels' own outputs (window thread).
  void InstallChannelDelay(Synth& synth, SynthHandle stream, int channel);
  void RemoveChannelDelay(Synth& synth, SynthHandle stream, int channel);
  // Frees buffers the processors gave back and prepares any that are still missing. Cheap when
  // there is nothing to do; call it now and then from the window thread.
  void CollectDelayBuffers();

  // The stereo widener on the mixed output (window thread).
  void InstallStereoEnhancer(Synth& synth, SynthHandle stream, bool floatSamples);
  void RemoveStereoEnhancer(Synth& synth, SynthHandle stream);

  // The output reverb (library reverb effect) and the bass and treble bands (window thread).
  void EnableOutputReverb(Synth& synth, SynthHandle stream, int level);
  void DisableOutputReverb(Synth& synth, SynthHandle stream);
  void SetOutputReverbLevel(Synth& synth, int level);
  void SetBassBoost(Synth& synth, SynthHandle stream, int gainDb);
  void RemoveBassBoost(Synth& synth, SynthHandle stream);
  void SetTrebleBoost(Synth& synth, SynthHandle stream, int gainDb);
  void RemoveTrebleBoost(Synth& synth, SynthHandle stream);

  // The processors, in the synthesizer's DSP callback form. ChannelDelayProc's user data is the
  // value DelayProcUser(channel) returns; the stereo processors' user data is the DspState.
  static void ChannelDelayProc(SynthHandle dsp, SynthHandle channel, void* buffer,
                               std::uint32_t bytes, void* user);
  static void StereoEnhanceFloatProc(SynthHandle dsp, SynthHandle channel, void* buffer,
                                     std::uint32_t bytes, void* user);
  static void StereoEnhance16Proc(SynthHandle dsp, SynthHandle channel, void* buffer,
                                  std::uint32_t bytes, void* user);
  void* DelayProcUser(int channel) { return &delayUser_[channel]; }

 private:
  struct DelayUser {
    DspState* dsp = nullptr;
    int channel = 0;
  };
  // Makes sure the channel's processor has, or is offered, room for `frames` frames.
  void PrepareDelayBuffer(int channel, std::int32_t frames);
  DelayUser delayUser_[32];
};

// Output reverb mix in dB for a level 1-20: -((21 - level)^2) / 20.
float OutputReverbMixDb(int level);

}  // namespace tavik
