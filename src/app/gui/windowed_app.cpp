#include "app/gui/windowed_app.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>
#include <algorithm>
#include <cstdlib>

#include "app/gui/install_dialogs.h"
#include "app/gui/install_jack_dialog.h"
#include "app/gui/install_sfg.h"
#include "app/gui/main_window.h"
#include "app/gui/translations.h"
#include "app/session.h"
#include "soundfont/gui/sfg_window.h"

namespace tavik {

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

int RunWindowed(Session& session, const std::string& argv0,
                const std::vector<std::string>& toolkitArgs, const sigset_t& stopSignals,
                std::optional<RestartCommand>& restart) {
  // Qt sees its own switches and none of ours (a soundfont argument could look like one of its
  // own). It keeps argc and argv for the application's lifetime.
  std::vector<std::string> args{argv0};
  args.insert(args.end(), toolkitArgs.begin(), toolkitArgs.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  QApplication app(argc, argv.data());
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  // The main window may hide in the tray while a dialog closes: only the main window ends the run.
  app.setQuitOnLastWindowClosed(false);
  // The texts are Korean, with Korean standard buttons; other locales (or the Language
  // setting) get English.
  InstallTranslations(
      app, session.state().Settings ? session.state().Settings->KVS.Language : std::string());

  // Every window's font is "굴림" 12 px unless it says otherwise.
  QApplication::setFont(InstallWindowFonts());

  TfrMain window(session, argv0);
  // The other windows, in the order the main window's buttons list them.
  InstallDialogs(window.hooks, session, &window, [&window] { window.RequestRestart(); });
  InstallJackDialog(window.hooks, session, &window);
  TfrSfg* sfg = InstallSoundFontEditor(window.hooks, session, &window);
  // The loading's news reach the editor; its new groups load as the main window loads a file.
  window.fontUi().fontsLoaded = [sfg] { sfg->FontsLoaded(); };
  window.fontUi().singlePlayChanged = [sfg](bool on) { sfg->SinglePlayChanged(on); };
  sfg->loadSoundFont = [&window](const std::string& file) {
    return window.LoadSoundFont(QString::fromStdString(file));
  };
  QObject::connect(&window, &TfrMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

  // SIGINT and SIGTERM close the main window on this thread, like its exit button.
  const int sigFd = ::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
  std::optional<QSocketNotifier> signalNotifier;
  if (sigFd >= 0) {
    signalNotifier.emplace(sigFd, QSocketNotifier::Read);
    QObject::connect(&*signalNotifier, &QSocketNotifier::activated, &window, [&] {
      signalfd_siginfo info;
      while (::read(sigFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      window.StopRequested();
    });
  }
  // The desktop session ends: the settings are saved as at a normal exit, but nobody is asked
  // anything (a logout must not wait for an answer).
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                   [&](QSessionManager&) { window.StopRequested(StopCause::SessionEnd); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&] {
    if (!window.shutDown()) window.StopRequested(StopCause::SessionEnd);
  });

  window.ShowAtStart();
  const int loopStatus = app.exec();
  const int status = std::max(loopStatus, window.exitStatus());
  if (window.RestartRequested() && window.shutDown()) restart = window.restartCommand();
  signalNotifier.reset();
  if (sigFd >= 0) ::close(sigFd);
  return status;
}

}  // namespace tavik
