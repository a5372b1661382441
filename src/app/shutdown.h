// What the end of a run does with the save of its settings. The user's own Exit may keep the run
// going after a failed save (the user can free the disk or fix the file and try again) or quit
// without saving. A stop signal or the desktop session's end never waits for anybody: the
// failure is reported and the run ends with status 1, since a logout that waits for an answer
// nobody gives hangs the desktop. A file its user made read-only is left alone: said once, the
// run ends normally.
#pragma once

#include <functional>
#include <string>

namespace tavik {

// What asked the run to end.
enum class StopCause { UserExit, Signal, SessionEnd };

// How the save of the settings went.
enum class SaveOutcome { Saved, ReadOnly, Failed };

// The user's answer to the failed save's question (asked only at the user's own Exit).
enum class SaveFailedAnswer { NotAsked, TryAgain, QuitWithoutSaving, Dismissed };

struct ShutdownStep {
  enum class Action {
    End,          // close everything and end with exitStatus
    Ask,          // ask the user: try again, or quit without saving
    SaveAgain,    // save once more and decide again
    KeepRunning,  // everything stays open; the user may exit again later
  };
  Action action = Action::End;
  int exitStatus = 0;
  bool sayReadOnly = false;    // say that the read-only settings file was not written
  bool reportFailure = false;  // report the failed save on standard error, and in a window
                               // that does not wait for an answer
  bool operator==(const ShutdownStep&) const = default;
};

ShutdownStep NextShutdownStep(StopCause cause, SaveOutcome outcome, SaveFailedAnswer answer);

// The whole end of a run as the main window runs it, each step through NextShutdownStep.
// First the group editor is closed: a changed group the user chose to save and that could not be
// saved keeps the user's own Exit from going on (the run stays, group and changes intact); a
// stop signal or the session's end goes on all the same. Then the settings are saved, the user
// asked and the save tried again as the steps say. The cause is read at each step: a stop
// signal may arrive while a question is open. A restart needs the settings this run wrote.
struct ShutdownActions {
  std::function<StopCause()> cause;
  std::function<bool()> closeGroupEditor;  // false: the group's save failed
  std::function<SaveOutcome(std::string* error)> save;
  std::function<SaveFailedAnswer(const std::string& error)> askSaveFailed;
};
struct ShutdownResult {
  ShutdownStep step;  // End or KeepRunning
  std::string error;  // the failed save's message
  bool restart = false;
  bool operator==(const ShutdownResult&) const = default;
};
ShutdownResult RunShutdown(const ShutdownActions& actions, bool restartRequested);

// Said at shut-down, followed by the settings file's path.
inline constexpr const char* kTextSettingsReadOnly =
    "설정 파일이 읽기 전용이므로 설정을 저장하지 않았습니다.\n";
// The failed save's question at the user's own Exit, and its two answers.
inline constexpr const char* kAskSaveFailed =
    "설정을 저장하지 못했습니다. 다시 시도하거나, 저장하지 않고 종료할 수 있습니다.";
inline constexpr const char* kButtonTryAgain = "다시 시도";
inline constexpr const char* kButtonQuitWithoutSaving = "저장하지 않고 종료";

}  // namespace tavik
