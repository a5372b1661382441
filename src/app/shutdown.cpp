#include "app/shutdown.h"

namespace tavik {

ShutdownStep NextShutdownStep(StopCause cause, SaveOutcome outcome, SaveFailedAnswer answer) {
  using A = ShutdownStep::Action;
  switch (outcome) {
    case SaveOutcome::Saved:
      return {};
    case SaveOutcome::ReadOnly:
      return {.sayReadOnly = true};
    case SaveOutcome::Failed:
      break;
  }
  if (cause != StopCause::UserExit) return {.exitStatus = 1, .reportFailure = true};
  switch (answer) {
    case SaveFailedAnswer::NotAsked:
      return {.action = A::Ask};
    case SaveFailedAnswer::TryAgain:
      return {.action = A::SaveAgain};
    case SaveFailedAnswer::QuitWithoutSaving:
      return {};  // the user's own choice: an ordinary end
    case SaveFailedAnswer::Dismissed:
      break;
  }
  return {.action = A::KeepRunning};
}

}  // namespace tavik
