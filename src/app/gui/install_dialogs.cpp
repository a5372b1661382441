/*
 * Builds the dialogs once as children of the main window and fills the hooks with lambdas that
 * reuse them on each call. The lambdas hold plain pointers to the dialogs and references to the
 * session or its state, so they must not run after those are gone.
 */
#include "app/gui/install_dialogs.h"

#include <QMessageBox>

#include "app/gui/main_window_hooks.h"
#include "app/gui/translations.h"
#include "app/session.h"
#include "core/gui/tr.h"
#include "drum/gui/drum_dialog.h"
#include "midi/gui/input_dialogs.h"
#include "settings/gui/config_dialog.h"

namespace tavik {

void InstallDialogs(MainWindowHooks& hooks, Session& session, QWidget* mainWindow,
                    std::function<void()> requestRestart) {
  StartupState& state = session.state();

  auto* config = new TfrConfig(std::move(requestRestart), mainWindow);
  hooks.showConfig = [config, &state] {
    if (state.Settings) config->ShowSettings(*state.Settings);
  };

  auto* input = new TfrInput(mainWindow);
  auto* input2 = new TfrInput2(mainWindow);
  hooks.runDeviceDialog = [input, input2, &session, mainWindow] {
    auto warn = [mainWindow](const std::string& text) {
      // The stored texts break lines with a lone CR.
      QString shown = TranslateMessage(text);
      shown.replace('\r', '\n');
      QMessageBox::warning(mainWindow, Tr("Tavik"), shown);
    };
    RunDeviceDialog(*input, *input2, session.ports(), session.engine(), warn);
  };

  // Tested once, here, unlike in showConfig, which tests on each call: if Settings is null now,
  // runDrumDialog stays as it was, even when settings arrive later.
  if (state.Settings) {
    // The two-port layout is fixed for the run, like the channel count.
    auto* drum = new TfrDrum(session.engine(), *state.Settings, state.DrumLevel, state.TwoPortMode,
                             mainWindow);
    hooks.runDrumDialog = [drum] { drum->Run(); };
  }
}

}  // namespace tavik
