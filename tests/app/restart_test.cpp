#include "app/restart.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tavik {
namespace {

// Runs RestartProgram in a child process; returns what the new program printed and its status.
std::pair<std::string, int> RunRestart(const RestartCommand& command) {
  int out[2];
  if (pipe(out) != 0) return {"pipe failed", -1};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    RestartProgram(command);
    _exit(42);  // only reached when the program could not be started
  }
  close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Restart, RunsTheExecutableDirectlyWithOnlyTheSettingsPath) {
  EXPECT_EQ(
      MakeRestartCommand("/opt/my apps/tavik", true, "/home/u/my settings.ini"),
      (RestartCommand{"/proc/self/exe", {"/opt/my apps/tavik", "--ini=/home/u/my settings.ini"}}));
  EXPECT_EQ(MakeRestartCommand("tavik", false, "/home/u/.config/Tavik/Tavik.Ini"),
            (RestartCommand{"/proc/self/exe", {"tavik"}}));

  // No shell in between: blanks stay inside their argument.
  RestartCommand c{"/bin/sh", {"sh", "-c", "printf '%s|' \"$@\"", "sh", "/x y/a.ini", "b"}};
  EXPECT_EQ(RunRestart(c), (std::pair<std::string, int>{"/x y/a.ini|b|", 0}));
  // A program that cannot be started: the old process goes on to finish its own exit.
  c.program = "/nonexistent/tavik";
  EXPECT_EQ(RunRestart(c).second, 42);
}

}  // namespace
}  // namespace tavik
