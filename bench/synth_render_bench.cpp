// CPU time to render one audio block through the FluidSynth layer (synthesis, per-channel
// outputs, our mixer, reverb and chorus returns) with a given number of voices sounding.
//   SynthBlock/<frames>/<voices>: a generated font of looped sine waves, exactly one voice per
//   note. SynthBlockTimGM/<frames>/<voices>: TimGM6mb strings, sustained until the count is
//   reached.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"

namespace {

using namespace tavik;

constexpr std::uint32_t kRate = 48000;

struct Rig {
  FluidSynthLayer synth;
  SynthHandle stream = 0;
  SynthHandle font = 0;
  float voices = 0;

  bool Open(const std::string& path, int program, int wantVoices) {
    synth.SetConfig(kConfigMidiVoices, 1024);
    stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
    font = synth.FontInit(path, 0);
    if (!stream || !font) return false;
    FontEntry e{font, -1, 0};
    synth.StreamSetFonts(stream, &e, 1);
    std::vector<float> warm(256 * 2);
    // Notes over the melodic channels until the voice count is reached.
    for (int key = 36; key < 100 && voices < wantVoices; ++key) {
      for (int c = 0; c < 16 && voices < wantVoices; ++c) {
        if (c == 9) continue;
        synth.StreamEvent(stream, c, kEventProgram, static_cast<std::uint32_t>(program));
        synth.StreamEvent(stream, c, kEventNote, static_cast<std::uint32_t>(key + 90 * 256));
        synth.ChannelGetData(stream, warm.data(), static_cast<std::uint32_t>(warm.size() * 4));
        voices = synth.ChannelGetAttribute(stream, kAttribVoicesActive);
      }
    }
    return true;
  }
};

std::string TestFont() {
  static std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "tavik-bench-sine.sf2").string();
    test::Sf2Writer w;
    w.samples.push_back({"sine", test::Sf2Writer::Sine(100, 40), 44100, 69});
    w.presets.push_back({"Sine", 0, 0, 0});
    w.Write(p);
    return p;
  }();
  return path;
}

void Run(benchmark::State& state, Rig& rig) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  std::vector<float> buf(frames * 2);
  for (auto _ : state) {
    rig.synth.ChannelGetData(rig.stream, buf.data(), frames * 2 * sizeof(float));
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["voices"] = rig.synth.ChannelGetAttribute(rig.stream, kAttribVoicesActive);
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(frames) / kRate * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);  // seconds of audio per second of CPU
}

void SynthBlock(benchmark::State& state) {
  Rig rig;
  if (!rig.Open(TestFont(), 0, static_cast<int>(state.range(1)))) {
    state.SkipWithError("cannot create the stream or the font");
    return;
  }
  Run(state, rig);
}

void SynthBlockTimGM(benchmark::State& state) {
  const char* path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("TimGM6mb is not installed");
    return;
  }
  Rig rig;
  if (!rig.Open(path, 48, static_cast<int>(state.range(1)))) {
    state.SkipWithError("cannot open TimGM6mb");
    return;
  }
  Run(state, rig);
}

BENCHMARK(SynthBlock)->ArgsProduct({{64, 128, 256}, {64, 256}});
BENCHMARK(SynthBlockTimGM)->ArgsProduct({{64, 128, 256}, {64, 256}});

}  // namespace

BENCHMARK_MAIN();
