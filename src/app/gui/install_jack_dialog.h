// Fills the main window's hook for the JACK button with the JACK dialog.
#pragma once

class QWidget;

namespace tavik {

struct MainWindowHooks;
class Session;

// hooks.runJackDialog opens the modal dialog over mainWindow on the session's running output;
// the session must outlive the hooks.
void InstallJackDialog(MainWindowHooks& hooks, Session& session, QWidget* mainWindow);

}  // namespace tavik
