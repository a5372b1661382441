// CPU time of the program's own processors per audio block: the channel delay (each type) and
// the two stereo wideners.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/dsp.h"
#include "audio/recording_synth.h"

namespace tavik {
namespace {

// The callback is called directly with zero handles, so the loop times its work without a
// synthesizer's rendering; setup and warm-up stay outside the loop.
void BM_ChannelDelay(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const std::uint32_t frames = static_cast<std::uint32_t>(state.range(1));
  RecordingSynth synth;
  DspState dsp;
  dsp.SetDelayParams(44100, type, 340, 100, 35);
  dsp.InstallChannelDelay(synth, 1, 0);
  dsp.SetChannelDelaySend(0, 100);
  // Interleaved stereo floats, 8 bytes a frame: 64 frames make 128 samples and 512 bytes, the
  // length the callback is given.
  std::vector<float> block(2 * frames, 0.25f);
  for (int i = 0; i < 200; ++i)  // past the recording phase
    DspState::ChannelDelayProc(0, 0, block.data(), frames * 8, dsp.DelayProcUser(0));
  for (auto _ : state) {
    DspState::ChannelDelayProc(0, 0, block.data(), frames * 8, dsp.DelayProcUser(0));
    benchmark::DoNotOptimize(block.data());
  }
  // Items are frames, so block sizes compare directly: 44.1 million items a second is 1000 times
  // real time at 44100 Hz.
  state.SetItemsProcessed(state.iterations() * frames);
}
// Three types by two block sizes give six combinations, each starting from a fresh delay state.
BENCHMARK(BM_ChannelDelay)->ArgsProduct({{1, 2, 3}, {64, 256}});

void BM_StereoFloat(benchmark::State& state) {
  const std::uint32_t frames = static_cast<std::uint32_t>(state.range(0));
  DspState dsp;
  dsp.StereoWidth = 0.5f;
  std::vector<float> block(2 * frames, 0.25f);
  for (auto _ : state) {
    DspState::StereoEnhanceFloatProc(0, 0, block.data(), frames * 8, &dsp);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_StereoFloat)->Arg(256);

void BM_Stereo16(benchmark::State& state) {
  const std::uint32_t frames = static_cast<std::uint32_t>(state.range(0));
  DspState dsp;
  dsp.StereoWidth = 0.5f;
  std::vector<std::int16_t> block(2 * frames, 1000);
  for (auto _ : state) {
    // Two 16-bit samples make 4 bytes a frame, so 256 frames are 1024 bytes, against 2048 in the
    // float run.
    DspState::StereoEnhance16Proc(0, 0, block.data(), frames * 4, &dsp);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_Stereo16)->Arg(256);

}  // namespace
}  // namespace tavik
BENCHMARK_MAIN();
