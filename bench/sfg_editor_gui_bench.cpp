// The group editor with a group of 30 generated fonts and about 4,000 presets: opening the window
// (fill and first paint), one full repaint of the visible grid, scrolling a page, and one tick of
// the activity lights with every channel sounding. Runs offscreen unless told otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <memory>
#include <string>

#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"
#include "engine/engine.h"
#include "soundfont/fonts.h"
#include "soundfont/gui/sfg_window.h"

namespace tavik {
namespace {

constexpr int kFonts = 30;

// 30 fonts: each has the 128 programs of bank 0 (rows that every font fills) plus 130 presets of
// its own in banks 1 to 31, so the list holds 128 + 30 * 130 = 4,028 rows.
struct Group {
  test::TempDir dir;
  std::string file;
  Group() {
    std::string sfg = "[SFG]\r\nversion=1.6.8\r\n\r\n";
    // own runs on across the fonts instead of restarting, so no two fonts share one of these
    // presets. Font 1 starts at 130, which is bank 2, program 2; the last, 3899, lands in bank 31,
    // program 59.
    int own = 0;
    for (int f = 0; f < kFonts; ++f) {
      test::Sf2Writer w;
      w.samples.push_back({"sine", test::Sf2Writer::Sine(), 44100, 69});
      for (int p = 0; p < 128; ++p)
        w.presets.push_back({"Font" + std::to_string(f) + " GM " + std::to_string(p), 0, p, 0});
      for (int i = 0; i < 130; ++i, ++own) {
        const int bank = 1 + own / 128, program = own % 128;
        w.presets.push_back({"Own preset " + std::to_string(own), bank, program, 0});
      }
      const std::string path = dir / ("font" + std::to_string(f) + ".sf2");
      w.Write(path);
      sfg += "[SoundFont]\r\nfilename=" + path + "\r\nvolume=100\r\n\r\n";
    }
    file = dir / "bench.sfg";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(sfg.data(), 1, sfg.size(), out);
    std::fclose(out);
  }
};

// Each member uses the ones above it, so the order matters: destruction runs backwards, window
// first, then fonts, engine and synth. The group is loaded in the constructor, which keeps loading
// out of the timed loops.
struct Editor {
  FluidSynthLayer synth;
  Engine engine;
  std::unique_ptr<SoundFonts> fonts;
  std::unique_ptr<TfrSfg> window;
  explicit Editor(const Group& g) {
    engine.synth = &synth;
    engine.LastChannel = 31;
    engine.LoadingType = 0;
    fonts = std::make_unique<SoundFonts>(engine, nullptr);
    fonts->unmuteDelayMs = 0;
    fonts->LoadFontOrGroup(g.file, false);
  }
};

// Built at the first call and then shared, so the 30 font files are written once per run, and
// outside the timed loops, because each benchmark calls this before its loop starts.
const Group& TheGroup() {
  static Group g;
  return g;
}

void BM_OpenEditor(benchmark::State& state) {
  Editor e(TheGroup());
  for (auto _ : state) {
    e.window = std::make_unique<TfrSfg>(*e.fonts);
    e.window->FontsLoaded();
    e.window->show();
    QApplication::processEvents();
    // grab() renders the window into a pixmap, so a complete paint is part of the time even when
    // no screen shows it.
    benchmark::DoNotOptimize(e.window->grab());
    state.PauseTiming();
    // The old window is destroyed while the clock is stopped. Left to the next assignment, its
    // destruction would be timed, and two windows would exist at once.
    e.window.reset();
    state.ResumeTiming();
  }
  state.counters["presets"] = e.engine.Mods.PresetCount();
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

// Brings the page to the front, so its grid is visible and really paints, then returns that grid.
// Both lookups go by Qt object name and give null when nothing matches, so the names must agree
// with those set in the window.
QTableView* Page(TfrSfg& w, int page, const char* grid) {
  w.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(page);
  return w.findChild<QTableView*>(grid);
}

void BM_FullRepaint(benchmark::State& state) {
  Editor e(TheGroup());
  e.window = std::make_unique<TfrSfg>(*e.fonts);
  e.window->FontsLoaded();
  e.window->show();
  QTableView* g = Page(*e.window, static_cast<int>(state.range(0)),
                       state.range(0) == 0 ? "StringGrid1" : "StringGrid2");
  // Handles the pending show and layout events first, so the loop measures repaints alone.
  QApplication::processEvents();
  // repaint() paints at once, whereas update() would only queue a paint and merge repeated
  // requests.
  for (auto _ : state) g->viewport()->repaint();
}
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ScrollPage(benchmark::State& state) {
  Editor e(TheGroup());
  e.window = std::make_unique<TfrSfg>(*e.fonts);
  e.window->FontsLoaded();
  e.window->show();
  QTableView* g = Page(*e.window, 0, "StringGrid1");
  QApplication::processEvents();
  QScrollBar* bar = g->verticalScrollBar();
  // Read after the events are processed, because the layout decides how many rows make a page.
  int step = bar->pageStep();
  for (auto _ : state) {
    // Turns round before a step would pass either end, so the bar is not clamped in place. With a
    // maximum of 100 and a step of 30 the values run 0, 30, 60, 90, 60, 30, 0.
    if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
    bar->setValue(bar->value() + step);
    g->viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMicrosecond);

void BM_ActivityTick(benchmark::State& state) {
  Editor e(TheGroup());
  e.window = std::make_unique<TfrSfg>(*e.fonts);
  e.window->FontsLoaded();
  e.window->show();
  Page(*e.window, 0, "StringGrid1");
  QApplication::processEvents();
  int round = 0;
  for (auto _ : state) {
    for (int ch = 0; ch < 32; ++ch) {
      // The 32 channels get 32 different programs, and round moves them all on by one per tick, so
      // the lights to draw change each time. Channel 31 starts at 217 % 128 = 89.
      e.engine.ProgramNumber[ch] = (ch * 7 + round) % 128;
      // Set again before each tick, so every channel counts as sounding whatever the previous tick
      // did to the value.
      e.engine.ChannelActivity[ch] = 100;
    }
    ++round;
    // Called directly, so the measurement does not wait for a timer to fire.
    e.window->Timer1Timer();
    QApplication::processEvents();  // the repaint of the changed lights
  }
}
BENCHMARK(BM_ActivityTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik

int main(int argc, char** argv) {
  // Must come before QApplication, whose constructor picks the platform plugin. A value already
  // set by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication takes its own switches out of argc and argv, then the benchmark library reads
  // what is left. It must also exist before any benchmark creates a widget.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
