// tavik-trace: feeds MIDI messages or a Standard MIDI File through the engine with the recording
// synthesizer and prints every event the synthesizer receives and every notification the engine
// posts to the main window, one line each:
//   <channel> <event> <param>      (decimal, event numbers as the synthesizer interface has them)
//   notify <code> <value>
// Scripts compare this output, so its format stays as it is. With a soundfont or group (--font),
// the recording synthesizer gets the real files' preset lists, so bank fallbacks, disabled
// presets and instrument settings show in the events; nothing is synthesized.
//
// Threads: one thread; the engine is the tracer's own.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavik {

struct Engine;
struct SmfFile;
class RecordingSynth;
struct RecordedEvent;
class SysExPortBuffers;
class EffectUnit;
class FontUi;
class SoundFonts;

// Options given on the command line; those left unset come from the settings file (--ini) or,
// without one, from the settings' defaults.
struct TraceOptions {
  std::optional<int> ports;  // 1: 16 channels, 2: 32 channels
  std::optional<bool> overNote;
  std::optional<int> velocityRate;  // slider position 0-200: velocity scaling on
  std::optional<bool> gsReset;
  std::optional<bool> autoReset;
  std::optional<std::string> drumMap;
  std::optional<std::string> drumMap2;
  std::string ini;        // settings file to start from; never written
  std::string font;       // --font: a .sf2 soundfont or a .sfg group; empty = no fonts
  bool startup = false;   // print the start-up's events too
  bool channels = false;  // at the end, what each channel plays and why (channels_model.h)
  bool help = false;
  std::string file;  // a MIDI file; empty or "-" = lines on standard input
};

// Parses the arguments after the program name. False with a message on a bad option.
bool ParseTraceOptions(const std::vector<std::string>& args, TraceOptions& options,
                       std::string& error);
std::string TraceUsage();

// Channels named in a DrumMap2 list (1-32, separated by commas or blanks, double quotes group);
// other items are ignored. Returns 32 flags, true = drum map 2.
std::vector<bool> ParseDrumMap2(const std::string& list);

// Gives the recording synthesizer the presets of the real soundfonts a .sf2 or .sfg file names
// (the backends' AddRealFontsToRecorder). False when none could be added; *problems says why.
using TraceFontSource = bool (*)(RecordingSynth& synth, const std::string& file,
                                 std::vector<std::string>* problems);

class Tracer {
 public:
  // err receives the font loading's warnings; fontSource is needed only with the font option.
  Tracer(const TraceOptions& options, std::ostream& out, std::ostream* err = nullptr,
         TraceFontSource fontSource = nullptr);
  ~Tracer();
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  // The program's own start-up (app/system_setup.h) with the options over the settings: effects,
  // drum map, the soundfont or group loaded as the program loads it, master volume, presets, all
  // channels reset. Printed only with the startup option. False with a message when the settings
  // file cannot be read or the soundfont cannot be loaded.
  bool Startup(std::string& error);

  // One message of a port: a short message (1-3 bytes) or a SysEx message (F0 ...).
  void Message(int port, const std::vector<std::uint8_t>& bytes);
  // The engine's share of one 500 ms tick of the main timer: the pending effects (the first tick
  // sends the settings' effect values that differ from those in force, the defaults or a
  // preset's, as the program's first tick does; nothing moves the controls later) and drum
  // adjustments, then the automatic reset.
  void Tick();
  // The reset button.
  void Reset();

  // One input line: hex bytes with an optional "1:" port prefix, "tick", "reset", a comment or
  // nothing. False with a message when the line is malformed (nothing is done then).
  bool Line(const std::string& line, std::string& error);
  // Every line of the stream; malformed ones are reported on err with their line number and
  // skipped. Returns the number of malformed lines.
  int RunLines(std::istream& in, std::ostream& err);
  // Every event of a file in time order (no ticks are simulated).
  void RunFile(const SmfFile& file);

  Engine& engine() { return *engine_; }
  SoundFonts* fonts() { return fonts_.get(); }
  // What each channel plays and why, one line each, as the channels window says it in English.
  void PrintChannels();

 private:
  static void OnEvent(const RecordedEvent& ev, void* self);
  bool LoadFont(std::string& error);
  void DrainNotifications();
  void Finish();  // after every input: notifications out, log emptied

  TraceOptions options_;
  std::ostream& out_;
  std::unique_ptr<RecordingSynth> synth_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<SysExPortBuffers> buffers_;
  std::unique_ptr<EffectUnit> effects_;
  std::ostream* err_;
  TraceFontSource fontSource_;
  std::unique_ptr<FontUi> fontUi_;
  std::unique_ptr<SoundFonts> fonts_;  // after engine_: freed first
  bool printing_ = true;
};

// The whole tool: options, input, output; returns the exit status. fontSource serves --font;
// without it that option is refused.
int RunTrace(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err, TraceFontSource fontSource = nullptr);

}  // namespace tavik
