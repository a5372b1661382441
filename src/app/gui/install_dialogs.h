// Creates the configuration, MIDI device and drum channel dialogs (owned by the main window) and
// connects them to the main window's buttons.
#pragma once

#include <functional>

class QWidget;

namespace tavik {

class Session;
struct MainWindowHooks;

// requestRestart marks the restart and closes the main window (the main window provides it);
// the configuration dialog's "재실행" calls it after applying its values. The session must
// outlive the main window.
void InstallDialogs(MainWindowHooks& hooks, Session& session, QWidget* mainWindow,
                    std::function<void()> requestRestart);

}  // namespace tavik
