// Pictures of both pages of the soundfont group editor with a real group: the fonts named on the
// command line are written into a group file, loaded through the FluidSynth layer, one preset's
// font is switched and a few channels play, then both pages are saved as PNG files.
// With --language=ko or en first, the interface is in that language and the names end in
// "-ko" or "-en"; the export menu is saved too.
//   tavik-sfg-shots [--language=LANG] OUTDIR FONT.sf2 [FONT.sf2 ...]
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <cstdio>
#include <string>

#include "app/gui/translations.h"
#include "audio/backend/fluid_synth.h"
#include "engine/engine.h"
#include "settings/text_file.h"
#include "soundfont/fonts.h"
#include "soundfont/gui/sfg_window.h"

int main(int argc, char** argv) {
  using namespace tavik;
  std::string language;
  if (argc > 1 && std::string(argv[1]).rfind("--language=", 0) == 0) {
    language = argv[1] + 11;
    ++argv;
    --argc;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--language=LANG] OUTDIR FONT.sf2 [FONT.sf2 ...]\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!language.empty()) InstallTranslations(app, language);
  const QString suffix = language.empty() ? QString() : "-" + QString::fromStdString(language);
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  std::vector<std::string> lines = {"[SFG]", "version=1.6.8", ""};
  for (int i = 2; i < argc; ++i) {
    lines.push_back("[SoundFont]");
    lines.push_back(std::string("filename=") + argv[i]);
    lines.push_back("volume=100");
    lines.push_back("");
  }
  const std::string group = (out + "/editor-shots.sfg").toStdString();
  std::string err;
  if (!WriteFileReplacing(group, JoinLinesCrLf(lines), &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }

  FluidSynthLayer synth;
  Engine engine;
  engine.synth = &synth;
  engine.LastChannel = 15;
  engine.LoadingType = 0;
  SoundFonts fonts(engine, nullptr);
  fonts.unmuteDelayMs = 0;
  if (!fonts.LoadFontOrGroup(group, false)) {
    std::fprintf(stderr, "cannot load %s\n", group.c_str());
    return 1;
  }
  ResetChannels(engine, -1, true);
  TfrSfg window(fonts);
  window.FontsLoaded();
  SfgModel& m = window.model();
  if (fonts.FontList().size() > 1) m.ChooseFontForPreset(0, 1);  // 0:0 from the second font
  // Three channels playing: lights and the played list.
  const int programs[3] = {0, 24, 48};
  for (int ch = 0; ch < 3; ++ch) {
    const std::uint32_t pc =
        0xC0u | static_cast<std::uint32_t>(ch) | (static_cast<std::uint32_t>(programs[ch]) << 8);
    MidiInputCallback(engine, kMimData, 0, pc, nullptr);
    MidiInputCallback(engine, kMimData, 0, 0x90u | ch | (60u << 8) | (100u << 16), nullptr);
  }
  window.show();
  window.Timer1Timer();
  app.processEvents();
  auto* tabs = window.findChild<QTabWidget*>("PageControl1");
  tabs->setCurrentIndex(0);
  app.processEvents();
  window.grab().save(out + "/sfg-group" + suffix + ".png");
  tabs->setCurrentIndex(1);
  auto* grid = window.findChild<QTableView*>("StringGrid2");
  grid->setCurrentIndex(grid->model()->index(m.RowOfKey(24), kColBank));
  app.processEvents();
  window.grab().save(out + "/sfg-instruments" + suffix + ".png");
  window.findChild<QRadioButton*>("RadioButton2")->setChecked(true);
  window.Timer1Timer();
  app.processEvents();
  window.grab().save(out + "/sfg-played" + suffix + ".png");
  auto* menu = window.findChild<QMenu*>("PopupExport");
  menu->adjustSize();
  menu->grab().save(out + "/sfg-export-menu" + suffix + ".png");
  fonts.GroupModified = false;  // a picture run saves nothing
  window.hide();
  for (const char* name : {"sfg-group", "sfg-instruments", "sfg-played", "sfg-export-menu"})
    std::printf("%s/%s%s.png\n", qPrintable(out), name, qPrintable(suffix));
  return 0;
}
