// tavik-trace: prints what the synthesizer receives for a MIDI file or for messages typed or piped
// on standard input. See tavik-trace --help.
#include <iostream>
#include <string>
#include <vector>

#include "app/trace.h"
#include "soundfont/backend/recording_fonts.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tavik::RunTrace(args, std::cin, std::cout, std::cerr, &tavik::AddRealFontsToRecorder);
}
