// Starting the program again after the configuration asked for it: this process's own
// executable (/proc/self/exe, run directly, never through a shell), after the settings were
// written. Only the settings path is passed along, and only when this run was given one: a new
// run without it would read a different settings file than the one just written.
#pragma once

#include <string>
#include <vector>

namespace tavik {

struct RestartCommand {
  std::string program = "/proc/self/exe";
  std::vector<std::string> argv;  // argv[0] first
  bool operator==(const RestartCommand&) const = default;
};

// argv0 is this run's program name; settingsPath the absolute settings file of this run.
RestartCommand MakeRestartCommand(const std::string& argv0, bool settingsPathGiven,
                                  const std::string& settingsPath);

// Waits 500 ms (the settings file is written by then), then replaces this process by the new
// run. Returns only when the program could not be started; the failure is ignored.
void RestartProgram(const RestartCommand& command);

}  // namespace tavik
