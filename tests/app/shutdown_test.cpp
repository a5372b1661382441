#include "app/shutdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The whole end of a run: the group editor first, then the settings' saves and questions as the
// steps say, and whether the restart still runs.
TEST(Shutdown, GroupEditorSavesQuestionsAndRestartInOneRun) {
  using C = StopCause;
  using O = SaveOutcome;
  using Ans = SaveFailedAnswer;
  using A = ShutdownStep::Action;
  struct Row {
    const char* what;
    C cause;
    bool groupSaved;
    std::vector<O> saves;      // the outcome of each save, in order
    std::vector<Ans> answers;  // to each question, in order
    A action;
    bool restart;
  };
  const Row rows[] = {
      {"saved", C::UserExit, true, {O::Saved}, {}, A::End, true},
      {"group save failed: the Exit stops", C::UserExit, false, {}, {}, A::KeepRunning, false},
      {"group save failed, signal: goes on", C::Signal, false, {O::Saved}, {}, A::End, true},
      {"group save failed, logout: goes on", C::SessionEnd, false, {O::Saved}, {}, A::End, true},
      {"retried and saved",
       C::UserExit,
       true,
       {O::Failed, O::Saved},
       {Ans::TryAgain},
       A::End,
       true},
      {"retried twice, dismissed",
       C::UserExit,
       true,
       {O::Failed, O::Failed},
       {Ans::TryAgain, Ans::Dismissed},
       A::KeepRunning,
       false},
      {"quit without saving: no restart from old settings",
       C::UserExit,
       true,
       {O::Failed},
       {Ans::QuitWithoutSaving},
       A::End,
       false},
      {"read-only: no restart", C::UserExit, true, {O::ReadOnly}, {}, A::End, false},
      {"signal with a failed save", C::Signal, true, {O::Failed}, {}, A::End, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::size_t saves = 0, answers = 0;
    ShutdownActions actions;
    actions.cause = [&] { return r.cause; };
    actions.closeGroupEditor = [&] { return r.groupSaved; };
    actions.save = [&](std::string* error) {
      const O o = r.saves.at(saves++);
      if (o == O::Failed) *error = "Unable to write to t.ini";
      return o;
    };
    actions.askSaveFailed = [&](const std::string& error) {
      EXPECT_EQ(error, "Unable to write to t.ini");
      return r.answers.at(answers++);
    };
    const ShutdownResult result = RunShutdown(actions, true);
    EXPECT_EQ(result.step.action, r.action);
    EXPECT_EQ(result.restart, r.restart);
    EXPECT_EQ(saves, r.saves.size());
    EXPECT_EQ(answers, r.answers.size());
  }
  // Without a restart asked for, none runs.
  const ShutdownActions plain{
      [] { return C::UserExit; }, {}, [](std::string*) { return O::Saved; }, {}};
  EXPECT_FALSE(RunShutdown(plain, false).restart);
}

}  // namespace
}  // namespace tavik
