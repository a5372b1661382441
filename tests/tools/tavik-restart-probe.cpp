// The restart of the windows' "재실행" without the windows: tavik-restart-probe NICE OUT
// [--in-place] starts as the program does (keeper first), changes its nice value to NICE as the
// "Priority" setting would, asks for a restart into a shell that writes its own nice value to
// OUT, and ends. --in-place restarts without the keeper, as a run whose keeper could not start.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/restart.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tavik-restart-probe NICE OUT [--in-place]\n");
    return 2;
  }
  const bool inPlace = argc > 3 && std::string(argv[3]) == "--in-place";
  tavik::RestartKeeper keeper;
  if (!inPlace && !keeper.Start()) {
    std::fprintf(stderr, "tavik-restart-probe: the keeper did not start\n");
    return 1;
  }
  if (setpriority(PRIO_PROCESS, 0, std::atoi(argv[1])) != 0) {
    std::perror("tavik-restart-probe: setpriority");
    return 1;
  }
  const tavik::RestartCommand command{
      "/bin/sh",
      {"sh", "-c", "cut -d' ' -f19 /proc/$$/stat > \"$0.part\" && mv \"$0.part\" \"$0\"", argv[2]}};
  if (inPlace || !keeper.Request(command)) tavik::RestartProgram(command);
  return 0;
}
