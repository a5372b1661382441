// Pictures of the main window's dialogs in one language: the configuration dialog, both device
// dialogs, the drum dialog with one and with two ports, and the loading window, saved as
// OUTDIR/<dialog>-<LANG>.png.
//   tavik-dialog-shots OUTDIR LANG      (LANG: ko or en)
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <string>

#include "app/gui/translations.h"
#include "drum/gui/drum_dialog.h"
#include "engine/engine.h"
#include "midi/gui/input_dialogs.h"
#include "settings/gui/config_dialog.h"
#include "settings/kvs.h"
#include "soundfont/gui/loading_window.h"

// Builds each dialog in turn, fills it with fixed sample data and saves a grab of it. Translations
// are installed before any dialog exists, so texts set during construction are already in the
// chosen language. A picture that cannot be saved sets the exit status to 1, but the remaining
// ones are still attempted.
int main(int argc, char** argv) {
  using namespace tavik;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTDIR LANG\n", argv[0]);
    return 2;
  }
  // Qt picks its platform plugin when QApplication is constructed, so the default must be set
  // before that; a value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const std::string language = argv[2];
  QDir().mkpath(out);
  InstallTranslations(app, language);

  TKVS settings("unused.ini");
  settings.SetStartupDefaults();
  settings.LimitAndMigrate();
  int status = 0;
  auto save = [&](QWidget& w, const char* name) {
    w.show();
    // Lets pending show and layout events run before the grab.
    app.processEvents();
    const QString path = out + "/" + name + "-" + QString::fromStdString(language) + ".png";
    if (!w.grab().save(path)) {
      std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
      status = 1;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
    w.hide();
  };

  TfrConfig config([] {});
  config.ShowSettings(settings);
  save(config, "config");

  const std::vector<std::string> devices = {"Keyboard:out", "Pads:out"};
  TfrInput input;
  input.Prepare(devices, 0);
  save(input, "input");
  TfrInput2 input2;
  input2.Prepare(devices, 0, -1);
  save(input2, "input2");

  // Each pass builds a new engine and dialog, so the one-port picture cannot influence the
  // two-port one.
  for (bool twoPorts : {false, true}) {
    Engine engine;
    engine.LastChannel = twoPorts ? 31 : 15;
    int level = 100;
    TfrDrum drum(engine, settings, level, twoPorts);
    drum.Form().Begin();
    save(drum, twoPorts ? "drum-two-ports" : "drum");
  }

  TfrLoading loading(nullptr);
  save(loading, "loading");
  return status;
}
