#include "app/restart.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace tavik {

RestartCommand MakeRestartCommand(const std::string& argv0, bool settingsPathGiven,
                                  const std::string& settingsPath) {
  RestartCommand c;
  c.argv.push_back(argv0.empty() ? std::string("tavik") : argv0);
  if (settingsPathGiven) c.argv.push_back("--ini=" + settingsPath);
  return c;
}

void RestartProgram(const RestartCommand& command) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(command.program.c_str(), argv.data());
}

}  // namespace tavik
