/*
 * Turns how the settings save went into how the run ends. NextShutdownStep keeps no state and maps
 * one cause, outcome and answer to one step; RunShutdown carries the outcome and the answer from
 * round to round and loops until the step is End or KeepRunning.
 */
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

ShutdownResult RunShutdown(const ShutdownActions& actions, bool restartRequested) {
  ShutdownResult r;
  // The cause is read after closeGroupEditor returns, so a signal that came in meanwhile lets the
  // shut-down go on.
  if (actions.closeGroupEditor && !actions.closeGroupEditor() &&
      actions.cause() == StopCause::UserExit) {
    r.step.action = ShutdownStep::Action::KeepRunning;
    return r;
  }
  SaveOutcome outcome = actions.save(&r.error);
  SaveFailedAnswer answer = SaveFailedAnswer::NotAsked;
  for (;;) {
    r.step = NextShutdownStep(actions.cause(), outcome, answer);
    if (r.step.action == ShutdownStep::Action::Ask) {
      answer = actions.askSaveFailed(r.error);
    } else if (r.step.action == ShutdownStep::Action::SaveAgain) {
      r.error.clear();
      outcome = actions.save(&r.error);
      // Without this reset a second failed save would meet the old TryAgain and save again without
      // asking.
      answer = SaveFailedAnswer::NotAsked;
    } else {
      break;
    }
  }
  r.restart = restartRequested && outcome == SaveOutcome::Saved &&
              r.step.action == ShutdownStep::Action::End;
  return r;
}

}  // namespace tavik
