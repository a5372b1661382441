#include "app/shutdown.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(Shutdown, EveryCauseAndOutcomeGivesItsStep) {
  using C = StopCause;
  using O = SaveOutcome;
  using Ans = SaveFailedAnswer;
  using A = ShutdownStep::Action;
  const ShutdownStep end{}, readOnly{.sayReadOnly = true},
      failed{.exitStatus = 1, .reportFailure = true};
  struct Case {
    C cause;
    O outcome;
    Ans answer;
    ShutdownStep step;
  };
  const Case cases[] = {
      {C::UserExit, O::Saved, Ans::NotAsked, end},
      {C::Signal, O::Saved, Ans::NotAsked, end},
      {C::SessionEnd, O::Saved, Ans::NotAsked, end},
      // A read-only file is said once and the run ends normally, whatever ended it.
      {C::UserExit, O::ReadOnly, Ans::NotAsked, readOnly},
      {C::Signal, O::ReadOnly, Ans::NotAsked, readOnly},
      {C::SessionEnd, O::ReadOnly, Ans::NotAsked, readOnly},
      // The user's own Exit: asked; tries again, quits without saving, or keeps the run going.
      {C::UserExit, O::Failed, Ans::NotAsked, {.action = A::Ask}},
      {C::UserExit, O::Failed, Ans::TryAgain, {.action = A::SaveAgain}},
      {C::UserExit, O::Failed, Ans::QuitWithoutSaving, end},
      {C::UserExit, O::Failed, Ans::Dismissed, {.action = A::KeepRunning}},
      // A signal or the session's end never asks: reported, status 1, even with an answer
      // pending (a signal that arrived while the question was open).
      {C::Signal, O::Failed, Ans::NotAsked, failed},
      {C::Signal, O::Failed, Ans::TryAgain, failed},
      {C::Signal, O::Failed, Ans::Dismissed, failed},
      {C::SessionEnd, O::Failed, Ans::NotAsked, failed},
      {C::SessionEnd, O::Failed, Ans::QuitWithoutSaving, failed},
  };
  for (const Case& c : cases) {
    const ShutdownStep got = NextShutdownStep(c.cause, c.outcome, c.answer);
    EXPECT_EQ(got, c.step) << "cause " << int(c.cause) << ", outcome " << int(c.outcome)
                           << ", answer " << int(c.answer) << ": action " << int(got.action)
                           << ", status " << got.exitStatus;
  }
}

}  // namespace
}  // namespace tavik
