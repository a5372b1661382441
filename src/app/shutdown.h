// What the end of a run does with the save of its settings. The user's own Exit may keep the run
// going after a failed save (the user can free the disk or fix the file and try again) or quit
// without saving. A stop signal or the desktop session's end never waits for anybody: the
// failure is reported and the run ends with status 1, since a logout that waits for an answer
// nobody gives hangs the desktop. A file its user made read-only is left alone: said once, the
// run ends normally.
#pragma once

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

// Said at shut-down, followed by the settings file's path.
inline constexpr const char* kTextSettingsReadOnly =
    "설정 파일이 읽기 전용이므로 설정을 저장하지 않았습니다.\n";
// The failed save's question at the user's own Exit, and its two answers.
inline constexpr const char* kAskSaveFailed =
    "설정을 저장하지 못했습니다. 다시 시도하거나, 저장하지 않고 종료할 수 있습니다.";
inline constexpr const char* kButtonTryAgain = "다시 시도";
inline constexpr const char* kButtonQuitWithoutSaving = "저장하지 않고 종료";

}  // namespace tavik
