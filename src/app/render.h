// tavik-render: plays a Standard MIDI File through the whole system (engine, synthesizer,
// channel delays, stereo widener, output reverb, equaliser, master volume) into a WAV file, as
// fast as the machine allows. The main timer's 500 ms ticks (pending effects, automatic reset)
// happen at their sample positions, so the result is what the program would have played.
//
// Threads: one thread; the engine, effects and fonts are the renderer's own.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/synth.h"

namespace tavik {

// The General MIDI soundfont of the distribution, used when nothing else is given.
constexpr const char* kDefaultGmSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct RenderOptions {
  std::string input;     // .mid
  std::string output;    // .wav
  std::string font;      // --font; empty = the SoundFont setting, then the default GM font
  std::string ini;       // --ini; empty = the program's settings file
  int rate = 0;          // --rate; 0 = the SampleRate setting
  int loadingType = -1;  // --loading-type 0, 1 or 2; -1 = the LoadingType setting
  bool help = false;
};

// Parses the arguments after the program name; false with a message on a bad command line.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options,
                        std::string& error);
std::string RenderUsage();

struct RenderSummary {
  double seconds = 0.0;       // length of the output
  double peak = 0.0;          // largest absolute sample, 1.0 = full scale
  std::uint64_t clipped = 0;  // samples at or beyond full scale
  std::uint64_t notes = 0;    // note-ons in the file
  double speed = 0.0;         // seconds rendered per second of wall time
  std::uint64_t frames = 0;
  bool floatSamples = false;
  int rate = 0;
  std::string font;               // the soundfont or group that was loaded
  int loadingType = 2;            // the strategy in force
  std::uint64_t loadedBytes = 0;  // sample bytes loaded when the music ended
};

// Renders options.input into options.output with `synth` (no stream open yet). Progress goes to
// `progress` when it is not null (a terminal). Returns 0, or 1 with a message on `err`; on
// failure no output file is left behind.
int RunRender(const RenderOptions& options, Synth& synth, std::ostream& out, std::ostream& err,
              std::ostream* progress, RenderSummary* summary = nullptr);

// The whole tool: arguments, rendering, summary line on `out`, loaded sample bytes on `err`;
// returns the exit status (2 for a bad command line).
int RenderMain(const std::vector<std::string>& args, Synth& synth, std::ostream& out,
               std::ostream& err, bool terminal);

}  // namespace tavik
