// tavik-render IN.mid OUT.wav [--font FILE] [--ini FILE] [--rate N]: a MIDI file through the
// whole system into a WAV file (see app/render.h).
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/render.h"
#include "audio/backend/fluid_synth.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tavik::FluidSynthLayer synth;
  return tavik::RenderMain(args, synth, std::cout, std::cerr, ::isatty(2) != 0);
}
