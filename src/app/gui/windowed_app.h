// The windowed program: the Qt application around an already created session (title "Tavik",
// the standard buttons in Korean), the main window, SIGINT and SIGTERM and the desktop session's
// end turned into closing the main window.
#pragma once

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "app/restart.h"

namespace tavik {

class Session;

// toolkitArgs are Qt's own switches from the command line (SplitToolkitArguments), handed to
// the application object after argv0. stopSignals are blocked in every thread; they are read
// here through a signalfd. Returns the exit status (1 when a stop signal or the session's end
// met a failed save); restart is set when the configuration asked for a new run after this one.
int RunWindowed(Session& session, const std::string& argv0,
                const std::vector<std::string>& toolkitArgs, const sigset_t& stopSignals,
                std::optional<RestartCommand>& restart);

// True when a window system can be reached: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
bool DisplayAvailable();

}  // namespace tavik
