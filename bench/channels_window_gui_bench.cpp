// The channels window's tick with two ports (32 rows): the engine's snapshot, the font list's
// answer for each row, the rows' texts and the repaint. "Steady" is a tick where nothing
// changed; "Moving" one where every row's meter, volume and held notes and half the rows'
// presets changed. Target: at most 2 ms per tick. Runs offscreen unless told otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <memory>
#include <string>

#include "app/gui/channels_window.h"
#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"
#include "engine/engine.h"
#include "soundfont/fonts.h"

namespace tavik {
namespace {

struct Rig {
  test::TempDir dir;
  FluidSynthLayer synth;
  Engine engine;
  std::unique_ptr<SoundFonts> fonts;
  std::unique_ptr<ChannelsWindow> window;
  int tick = 0;
  bool moving = false;

  Rig() {
    test::Sf2Writer w;
    w.samples.push_back({"sine", test::Sf2Writer::Sine(), 44100, 69});
    for (int p = 0; p < 128; ++p) w.presets.push_back({"GM preset " + std::to_string(p), 0, p, 0});
    w.presets.push_back({"Standard", 128, 0, 0});
    const std::string font = dir / "gm.sf2";
    w.Write(font);
    engine.synth = &synth;
    engine.LastChannel = 31;
    engine.LoadingType = 0;
    fonts = std::make_unique<SoundFonts>(engine, nullptr);
    fonts->unmuteDelayMs = 0;
    fonts->LoadFontOrGroup(font, false);
    for (int ch = 0; ch < 32; ++ch) {
      MidiInputCallback(engine, kMimData, ch / 16,
                        static_cast<std::uint32_t>(0xC0 | (ch % 16) | (ch * 3 % 128) << 8),
                        nullptr);
    }
    ChannelsLink link;
    link.snapshot = [this](ChannelSnapshot& s) {
      // No owner thread here: the caller is the owner, as OnEngine would make it.
      if (moving) {
        ++tick;
        for (int ch = 0; ch < 32; ++ch) {
          engine.Volume[ch] = (tick + ch) % 128;
          if (ch % 2 == 0) engine.PresetKey[ch] = (tick + ch) % 128;
        }
      }
      TakeChannelSnapshot(engine, s);
      if (moving)
        for (int ch = 0; ch < 32; ++ch) {
          s.rows[static_cast<std::size_t>(ch)].level = static_cast<float>((tick + ch) % 20) / 20.0f;
          s.rows[static_cast<std::size_t>(ch)].heldNotes = (tick + ch) % 7;
        }
      return true;
    };
    link.source = [this](int key) { return PresetSourceOf(*fonts, key); };
    window = std::make_unique<ChannelsWindow>(link);
    window->resize(1200, 800);  // every row in view: the repaint covers all 32
    window->ShowAndRaise();
    window->timer()->stop();  // the benchmark ticks
    QApplication::processEvents();
  }
};

void BM_Tick(benchmark::State& state) {
  Rig rig;
  rig.moving = state.range(0) != 0;
  for (auto _ : state) {
    rig.window->Refresh();
    QApplication::processEvents();  // the repaint of what changed
  }
  state.SetLabel(rig.moving ? "moving" : "steady");
}
BENCHMARK(BM_Tick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
