// The program's start without any window: command line, settings path, settings defaults and
// loading, process priority, and the run-time values the engine and the windows start from. The
// main window calls RunStartup while it is being created and shows what it returns; the headless
// mode and the tools call the same steps.
//
// Everything here runs on the window thread before any MIDI port is open or audio runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/midi_device_enumerator.h"
#include "settings/kvs.h"
#include "settings/settings_path.h"

namespace tavik {

struct Engine;

constexpr const char* kApplicationTitle = "Tavik";
constexpr const char* kBaseCaption = "Tavik v1.6.9";
constexpr const char* kTextNoMidiDevice = "가상미디장치가 설치되지 않았습니다.";
// Main timer interval: the automatic reset counts in its ticks.
constexpr int kMainTimerIntervalMs = 500;

// The 15 effect values in the order of the effect track bars, then the delay type: reverb level,
// time, delay, high cutoff, low cutoff; chorus level, delay, depth, rate, feedback, to reverb;
// delay level, time, feedback; delay type.
// (The effect unit's DefaultEffectValues and AppliedEffectValues have this type.)
using EffectValues = std::array<std::int32_t, 15>;

// Copies effect values into the Reverb, Chorus and Delay sections (before loading, to set the
// defaults, and before saving).
void GatherEffectSettings(TKVS& settings, const EffectValues& applied);
// The reverse: the effect values the settings hold, in the same order (for the effect controls).
EffectValues EffectSettingsValues(const TKVS& settings);

// The number in a switch value: its decimal digits in order, everything else dropped; -1 when
// there are none or they do not fit a 32-bit signed integer.
std::int32_t SwitchNumber(std::string_view value);

// What the command line asks for.
struct CommandLine {
  std::int32_t OutputMode = -1;     // /A, --asio: 1 = low-latency (JACK) output; -1 = setting
  std::int32_t OutputLatency = -1;  // /L, --latency: ms; -1 = setting
  bool WaitForDevice = false;       // /W, --wait
  bool StartHidden = false;         // /H, --hidden
  bool NoGui = false;               // --no-gui
  bool ShowHelp = false;            // --help: print UsageText() and exit 0
  bool ShowVersion = false;         // --version: print kBaseCaption and exit 0
  bool HasIniPath = false;          // /I, --ini given
  std::string IniPath{};            // the /I value as typed
  std::string SoundFont{};          // the last .sf2/.sfg argument as typed; empty = none
  std::string Error{};              // a switch without its value; empty = none
};

// Reads the arguments (without the program name), in order. A switch is an argument of two or
// more characters starting with "-", or one starting with "/" that is neither an existing file nor
// a name ending in ".sf2"/".sfg"; the character after the lead names it (either case) and the
// rest is its value: -A1, -L40, -Isettings, /W. -I alone takes the next argument as its value
// (-I FILE); with none, or a switch after it, it is an Error. Long forms: --asio[=N],
// --latency=N, --ini=PATH (or --ini PATH), --hidden, --wait, --no-gui, --help, --version. Qt's
// own switches and their values (IsToolkitSwitch) are skipped. After "--" every argument is a
// file. Other switches and other files are ignored. pathExists defaults to the file system.
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::function<bool(const std::string&)>& pathExists = {});

// The arguments Qt reads itself (QGuiApplication's, QApplication's and the X11 platform's,
// with one dash or two): how many arguments from args[i] on belong to such a switch (with its
// value: -style X, -platform X, -stylesheet X, -qwindowgeometry X, -style=X), 0 when args[i]
// is none.
std::size_t ToolkitSwitchLength(const std::vector<std::string>& args, std::size_t i);

// The arguments split into Qt's switches with their values, in order, and the rest (ours).
// After "--" every argument is ours.
struct SplitArguments {
  std::vector<std::string> ours;
  std::vector<std::string> toolkit;
};
SplitArguments SplitToolkitArguments(const std::vector<std::string>& args);

// The usage line an error on the command line ends with, and the English text for --help.
std::string UsageLine();
std::string UsageText();

// The MIDI input ports count their devices through this (refilling their device list).
// What start-up needs from the system; every member has a working default.
struct StartupEnvironment {
  std::vector<std::string> Args;                       // without the program name
  std::string ExecutableDir;                           // empty: ExecutableDirectory()
  std::string CurrentDir;                              // empty: CurrentDirectory()
  EnvLookup Env;                                       // empty: getenv
  std::function<bool(const std::string&)> PathExists;  // empty: the file system
  // Sets the process's nice value; empty: setpriority on this process, a refusal ignored.
  std::function<void(int nice)> SetNice;
};

// The run-time values of the main window's module after start-up, and the settings it owns.
struct StartupState {
  std::string BaseCaption = kBaseCaption;
  std::int32_t OutputMode = -1;
  std::int32_t OutputLatency = -1;
  bool WaitForDevice = false;
  bool StartHidden = false;
  bool NoGui = false;
  bool ShowHelp = false;
  bool ShowVersion = false;
  bool TwoPortMode = false;
  std::string SettingsPath;
  bool SettingsFileRead = false;  // a settings file was there to load
  std::unique_ptr<TKVS> Settings;
  EffectValues AppliedEffectValues{};
  std::string CurrentFontFile;
  // The soundfont named on the command line: loaded instead of the stored one when it can be;
  // it replaces the stored SoundFont only once it has loaded.
  std::string CommandLineFont;
  std::int32_t PortDevice1 = 0, PortDevice2 = 0;
  std::int32_t DeviceCount = 0;
  bool UseDelaySysEx = false;    // the delay page's SysEx check box
  std::int32_t DrumLevel = 100;  // carried by the drum dialog
  // Warnings the window shows in a message box captioned kApplicationTitle, in order.
  std::vector<std::string> Warnings;
};

// Where the settings file of this run is: the /I path (".ini" added, made absolute) or the
// default location.
SettingsLocation SettingsLocationFor(const StartupEnvironment& env, const CommandLine& cl);

// Nice value for the "Priority" setting (0 high .. 4 idle); nullopt leaves the priority alone.
std::optional<int> NiceForPriority(std::int32_t priority);

// The whole start-up sequence of the main window's creation, in order: settings path, command
// line, ".ini" and absolute path, MIDI device count (devices may be null: no MIDI system), the
// settings with their defaults and the file, the soundfont argument, the process priority,
// two-port mode, limits and migration, and the run-time values of the engine. With --help or
// --version it stops after the command line. Never writes the settings file.
StartupState RunStartup(const StartupEnvironment& env, Engine& engine,
                        MidiDeviceEnumerator* devices);

// A new settings object on path with the first-run values (effect values through
// GatherEffectSettings), then the file loaded over them.
std::unique_ptr<TKVS> LoadSettings(const std::string& path, EffectValues& applied,
                                   bool* fileRead = nullptr);

// The steps after loading and the priority: two-port mode and LastChannel, limits and migration
// (with StereoWidth, the drum map and the delay SysEx flag taken on the way), the run-time values,
// the drum adjustments and ApplyDrumMap2. state.Settings must be loaded.
void ApplyStartupSettings(StartupState& state, Engine& engine);

// The drum map 2 channels: "DrumMap2" of the Drum section, a comma- or blank-separated list where
// double quotes group; every entry n in 1..32 gives channel n-1 drum map 2, the others 1; then the
// defaults are copied into DrumMapNumber.
void ApplyDrumMap2(Engine& engine, const TKVS& settings);

}  // namespace tavik
