/*
 * Creates one soundfont group editor and reaches it from both hooks through a QPointer, so they
 * can still be called after the editor is deleted.
 */
#include "app/gui/install_sfg.h"

#include <QPointer>

#include "app/gui/main_window_hooks.h"
#include "app/session.h"
#include "soundfont/gui/sfg_window.h"

namespace tavik {

TfrSfg* InstallSoundFontEditor(MainWindowHooks& hooks, Session& session, QWidget* mainWindow) {
  auto* editor = new TfrSfg(session.fonts(), mainWindow);
  QPointer<TfrSfg> guard(editor);
  hooks.showSoundFontEditor = [guard] {
    if (!guard) return;
    guard->show();
    guard->raise();
    guard->activateWindow();
  };
  // A deleted editor counts as closed and gives true.
  hooks.closeSoundFontEditor = [guard] { return !guard || guard->CloseEditor(); };
  return editor;
}

}  // namespace tavik
