// u_dsp: the program's own processing of what the synthesizer renders: the per-channel delay,
// the stereo widener, the output reverb and the bass and treble bands, and ShapeCurve.
//
// Threads: the processors run on the audio thread; the rest runs on the engine's owner thread
// (the delay send from MIDI, the settings through its commands) or, for the processors'
// installation, on the window thread. What the audio thread reads is std::atomic, written by one
// thread only.
//
// Delay ring buffers: the audio thread never allocates or frees. The window thread makes a
// channel's buffer for the delay length (InstallChannelDelay, SetDelayParams) and publishes it;
// a processor call is a reader of DelayReclaim and starts over on a buffer it has not seen
// before. A replaced buffer is retired there and freed by a later edit once no processor call
// can still be running on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/reclaim.h"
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

// One channel's ring of stereo float frames and the delay length it was made for. Once
// published only the processor touches it, and only the ring's contents.
struct DelayBlock {
  std::unique_ptr<float[]> data;  // 2 * length floats
  std::int32_t length = 0;
  std::uint64_t serial = 0;  // tells the processor a block from the one it used before
};

struct ChannelDelayState {
  std::atomic<SynthHandle> channelHandle{0};
  std::atomic<SynthHandle> dspHandle{0};
  std::int32_t position = 0;          // audio thread only
  std::int32_t filled = 0;            // audio thread only
  std::atomic<std::int32_t> send{0};  // written by the owner; the processor reads it
  std::atomic<float> sendGain{0.0f};
  // The buffer in force: stored by the window thread only, loaded by the processor inside a
  // reader of DelayReclaim; owned by this state.
  std::atomic<DelayBlock*> block{nullptr};
  std::int32_t length = 0;   // audio thread only: the length of the block in use
  std::uint64_t serial = 0;  // audio thread only: the serial of the block in use
  // Audio thread only: frames in a row whose echoes were all below hearing, and whether the
  // ring has been cleared after a whole length of them (then silence passes untouched).
  std::int32_t quietFrames = 0;
  bool quiet = false;
};

struct DspState {
  DspState() = default;
  DspState(const DspState&) = delete;
  DspState& operator=(const DspState&) = delete;
  ~DspState();

  ChannelDelayState ChannelDelay[32];
  std::atomic<std::int32_t> DelayLengthFrames{15000};
  std::atomic<std::int32_t> DelayType{3};
  std::atomic<std::int32_t> DelayLevel{100};
  std::atomic<float> DelayFeedbackGain{0.5f};
  std::int32_t DelayTimeMs = 250, DelayFeedbackPercent = 100;
  std::atomic<float> StereoWidth{0.0f};
  std::atomic<bool> BoostEnabled{false};
  std::atomic<SynthHandle> StereoHandle{0}, ReverbHandle{0}, BassHandle{0}, TrebleHandle{0};
  // Readers: the delay processors' calls. Frees the ring buffers that were replaced.
  Reclaimer DelayReclaim;

  // Delay send of one channel (0-127; 0 = off, which also empties the channel's history).
  void SetChannelDelaySend(int channel, int send);
  void ClearChannelDelay(int channel) { SetChannelDelaySend(channel, 0); }
  void SetDelayParams(int rate, int type, int timeMs, int level, int feedbackPercent);

  // Per-channel delay processors on the channels' own outputs (window thread).
  void InstallChannelDelay(Synth& synth, SynthHandle stream, int channel);
  void RemoveChannelDelay(Synth& synth, SynthHandle stream, int channel);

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
  // Window thread: gives the channel a fresh buffer of `frames` frames unless the one in force
  // has that length already; the processor starts over on it at its next call.
  void PublishDelayBuffer(int channel, std::int32_t frames);
  // Window thread: frees what the edit just retired, unless a processor call still runs on it
  // (then a later edit does).
  void ReclaimDelayBuffers();
  DelayUser delayUser_[32];
  std::uint64_t delaySerial_ = 0;  // window thread only
};

// Output reverb mix in dB for a level 1-20: -((21 - level)^2) / 20.
float OutputReverbMixDb(int level);

}  // namespace tavik
