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

// The restart is run by a small process forked as the program starts, before the settings change
// its priority: the new run inherits the nice value this run started with. A process can raise
// its own nice value but, without privilege (RLIMIT_NICE is usually 0), never lower it again, so
// a run that went to "낮음" could not start its successor at "보통" by itself. The keeper holds
// none of the program's files (no lock, no socket); it waits for the end of this process and
// then runs the command it was handed, or ends without it.
class RestartKeeper {
 public:
  RestartKeeper() = default;
  RestartKeeper(const RestartKeeper&) = delete;
  RestartKeeper& operator=(const RestartKeeper&) = delete;
  ~RestartKeeper();

  // Forks the keeper: call it while the process has a single thread. false when it could not be
  // started (a restart then replaces this process, at this process's priority).
  bool Start();
  bool running() const { return fd_ >= 0; }
  // Hands the command over: the keeper runs it once this process has ended (its end of the pipe
  // closes with the process). false without a keeper.
  bool Request(const RestartCommand& command);

 private:
  int fd_ = -1;
};

}  // namespace tavik
