// Creates the soundfont group editor and connects it to the main window's soundfont button and
// to the first step of the shut-down.
#pragma once

class QWidget;

namespace tavik {

struct MainWindowHooks;
class Session;
class TfrSfg;

// The editor is a top-level window owned by mainWindow (deleted with it). Fills
// hooks.showSoundFontEditor (shows and raises it) and hooks.closeSoundFontEditor (asks about
// unsaved changes, then hides it).
TfrSfg* InstallSoundFontEditor(MainWindowHooks& hooks, Session& session, QWidget* mainWindow);

}  // namespace tavik
