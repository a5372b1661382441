/*
 * Turns the command line and the settings file into the StartupState of a run and the engine's
 * first values. RunStartup drives it: the arguments are parsed, the settings file is located and
 * loaded over the built-in defaults, the process priority is set, and the result is copied into
 * the state and the engine. Order matters, because command-line values go into the state first and
 * the stored ones fill in only what was not given. The toolkit's own switches are recognised by
 * one helper, used both for splitting the arguments and for skipping them while parsing.
 */
#include "app/startup.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

#include "app/effects.h"
#include "audio/dsp.h"
#include "engine/engine.h"

namespace tavik {

namespace {

// Used when the caller passes no pathExists. A directory counts as existing too, and a path that
// stat cannot reach counts as missing.
bool DefaultPathExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

const char* DefaultEnv(const char* name) { return std::getenv(name); }

// Linux keeps a nice value per thread: set it on every thread the process has so far; threads
// made later inherit it from their creator.
void SetProcessNice(int nice) {
  // Each entry of this folder is named after a thread id. The entries "." and ".." are not whole
  // numbers, so the check on end drops them.
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      long tid = std::strtol(e->d_name, &end, 10);
      if (end && *end == '\0' && tid > 0) {
        // Raising the priority without the right to is refused; the program runs on as it is.
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
      }
    }
    ::closedir(d);
    // The call below is only the fallback for when the folder cannot be opened; who 0 there means
    // the caller itself.
    return;
  }
  (void)::setpriority(PRIO_PROCESS, 0, nice);
}

std::string LowerAscii(std::string s) {
  // The cast to unsigned char is needed: tolower is undefined for negative values, which bytes of
  // a UTF-8 name can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Judges by name alone, without touching the disk: "Piano.SF2" passes, while a file called just
// ".sf2" does not, since a leading dot starts a name and not an extension.
bool IsSoundFontName(const std::string& arg) {
  std::string ext = LowerAscii(std::filesystem::path(arg).extension().string());
  return ext == ".sf2" || ext == ".sfg";
}

// The items of a comma-separated list where blanks also separate and double quotes group (a
// doubled quote inside quotes stands for one).
std::vector<std::string> SplitCommaText(std::string_view text) {
  // Traced: 1, 10 "a,b" gives the three items 1, 10 and a,b. Two commas in a row give an empty
  // item between them, but a comma at the end adds none. A quote groups only at the start of an
  // item; further in, it is an ordinary character.
  std::vector<std::string> items;
  std::size_t i = 0, n = text.size();
  // Control characters count as blanks as well. The cast keeps bytes above 127 from turning
  // negative and being taken for blanks.
  auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (i < n && isSpace(text[i])) ++i;
  while (i < n) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      // A quote that is never closed runs to the end of the text instead of failing.
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] != ',' && !isSpace(text[i])) item += text[i++];
    }
    items.push_back(item);
    while (i < n && isSpace(text[i])) ++i;
    if (i < n && text[i] == ',') {
      ++i;
      while (i < n && isSpace(text[i])) ++i;
    }
  }
  return items;
}

// Qt's own switches: the ones without a value, with one, and joined to it by "=".
constexpr std::string_view kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
constexpr std::string_view kToolkitValueSwitches[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "style", "stylesheet",
    // the X11 platform's
    "display", "geometry", "title", "icon", "name", "visual"};
constexpr std::string_view kToolkitJoinedSwitches[] = {"style=", "stylesheet=", "qmljsdebugger="};

// A switch that needs the next argument as its value takes it unless that one is a switch too.
bool CanBeValue(const std::vector<std::string>& args, std::size_t i) {
  // A lone "-" may be a value, and so may anything starting with "/", which keeps absolute paths
  // usable. The "--" marker may not.
  return i < args.size() && !(args[i].size() >= 2 && args[i][0] == '-');
}

}  // namespace

// Returns how many arguments the switch at i takes up: 0 when it is not the toolkit's, 1 for a
// switch alone or joined to its value, 2 with a separate value. The result never reaches past the
// end of args, so callers can step by it without a further check.
std::size_t ToolkitSwitchLength(const std::vector<std::string>& args, std::size_t i) {
  if (i >= args.size()) return 0;
  std::string_view a = args[i];
  if (a.size() < 2 || a[0] != '-') return 0;
  // One dash or two are treated alike. For "--" nothing remains, which matches no entry, so the
  // end-of-switches marker gives 0.
  a.remove_prefix(a.compare(0, 2, "--") == 0 ? 2 : 1);
  for (std::string_view f : kToolkitFlags)
    if (a == f) return 1;
  for (std::string_view j : kToolkitJoinedSwitches)
    if (a.substr(0, j.size()) == j) return 1;
  // The match is exact and case-sensitive: "-icon" belongs to the toolkit, while "-Icon" is left
  // to be read as -I with the value "con". The following argument is taken as the value even when
  // it starts with a dash.
  for (std::string_view v : kToolkitValueSwitches)
    if (a == v) return i + 1 < args.size() ? 2 : 1;
  return 0;
}

SplitArguments SplitToolkitArguments(const std::vector<std::string>& args) {
  SplitArguments split;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      // The marker is copied along with the rest, so a reader of ours still knows that what
      // follows are files.
      split.ours.insert(split.ours.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                        args.end());
      break;
    }
    if (const std::size_t n = ToolkitSwitchLength(args, i)) {
      for (std::size_t k = 0; k < n; ++k) split.toolkit.push_back(args[i + k]);
      // The loop adds the last step itself, hence n - 1.
      i += n - 1;
      continue;
    }
    split.ours.push_back(args[i]);
  }
  return split;
}

// LoadSettings assigns DefaultEffectValues to an EffectValues; this stops the build if the two
// types drift apart.
static_assert(std::is_same_v<EffectValues, std::remove_cv_t<decltype(DefaultEffectValues)>>);

// The index of each value is a contract with EffectSettingsValues, which lists the same fields in
// the same order. A field added or moved in one must be changed in the other, or values land in
// the wrong effect.
void GatherEffectSettings(TKVS& s, const EffectValues& v) {
  s.Reverb.Level = v[0];
  s.Reverb.Time = v[1];
  s.Reverb.Delay = v[2];
  s.Reverb.HighCutoff = v[3];
  s.Reverb.LowCutoff = v[4];
  s.Chorus.Level = v[5];
  s.Chorus.Delay = v[6];
  s.Chorus.Depth = v[7];
  s.Chorus.Rate = v[8];
  s.Chorus.FeedBack = v[9];
  s.Chorus.ToReverb = v[10];
  s.Delay.Level = v[11];
  s.Delay.Time = v[12];
  s.Delay.FeedBack = v[13];
  s.Delay.DelayType = v[14];
}

EffectValues EffectSettingsValues(const TKVS& s) {
  return {s.Reverb.Level,     s.Reverb.Time,     s.Reverb.Delay,    s.Reverb.HighCutoff,
          s.Reverb.LowCutoff, s.Chorus.Level,    s.Chorus.Delay,    s.Chorus.Depth,
          s.Chorus.Rate,      s.Chorus.FeedBack, s.Chorus.ToReverb, s.Delay.Level,
          s.Delay.Time,       s.Delay.FeedBack,  s.Delay.DelayType};
}

// Gathers the digits and passes over everything else: "=40" and "40ms" both give 40, and "-5"
// gives 5. Without a digit, or above INT32_MAX, the result is -1, which for the output mode means
// that the stored setting decides.
std::int32_t SwitchNumber(std::string_view value) {
  std::int64_t n = 0;
  bool any = false;
  for (char c : value) {
    if (c < '0' || c > '9') continue;
    any = true;
    n = n * 10 + (c - '0');
    // Tested after each digit, so n stays far below the limit of 64 bits however long the text is:
    // 2147483648 already returns -1.
    if (n > INT32_MAX) return -1;
  }
  return any ? static_cast<std::int32_t>(n) : -1;
}

// Reads the arguments from left to right; when a switch or a font file is repeated, the last one
// counts. Switches it does not know are passed over without setting Error.
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::function<bool(const std::string&)>& pathExists) {
  auto exists = pathExists ? pathExists : DefaultPathExists;
  CommandLine cl;
  bool filesOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!filesOnly && a == "--") {
      filesOnly = true;
      continue;
    }
    if (!filesOnly) {
      // Asked before the program's own switches, because "-style" or "-widgetcount" would
      // otherwise be read as a single letter with a value, and the argument after "-title" as a
      // file.
      if (const std::size_t n = ToolkitSwitchLength(args, i)) {
        i += n - 1;
        continue;
      }
    }
    if (!filesOnly && a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a.substr(2), value;
      bool hasValue = false;
      // Only the first "=" splits, so "--ini=a=b" names the file "a=b". The value has to be copied
      // out before the name is cut short.
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        hasValue = true;
      }
      // Advancing i consumes the value, so the loop does not read it again as an argument. A value
      // joined by "=" wins, and then the next argument is left alone.
      auto takeNext = [&]() {
        if (!hasValue && CanBeValue(args, i + 1)) {
          value = args[++i];
          hasValue = true;
        }
      };
      if (name == "asio") {
        // Does not look at the next argument: a bare "--asio" means 1, and a number has to be
        // joined with "=".
        cl.OutputMode = hasValue ? SwitchNumber(value) : 1;
      } else if (name == "latency") {
        takeNext();
        cl.OutputLatency = SwitchNumber(value);
      } else if (name == "ini") {
        takeNext();
        // The second test catches "--ini=", which has a value, but an empty one.
        if (hasValue && !value.empty()) {
          cl.IniPath = value;
          cl.HasIniPath = true;
        } else {
          cl.Error = a + " needs the name of a settings file";
        }
      } else if (name == "hidden") {
        cl.StartHidden = true;
      } else if (name == "wait") {
        cl.WaitForDevice = true;
      } else if (name == "no-gui") {
        cl.NoGui = true;
      } else if (name == "help") {
        cl.ShowHelp = true;
      } else if (name == "version") {
        cl.ShowVersion = true;
      }
      continue;
    }
    bool isSwitch = false;
    if (!filesOnly && a.size() >= 2) {
      if (a[0] == '-')
        isSwitch = true;
      else if (a[0] == '/')
        isSwitch = !IsSoundFontName(a) && !exists(a);
    }
    if (isSwitch) {
      std::string value = a.substr(2);
      // Only the first letter counts, in either case. The size test above guarantees that a[1]
      // exists.
      switch (std::tolower(static_cast<unsigned char>(a[1]))) {
        case 'a':
          cl.OutputMode = SwitchNumber(value);
          break;
        case 'h':
          cl.StartHidden = true;
          break;
        case 'i':
          // -IFILE, or -I FILE with the value as the next argument.
          if (value.empty() && CanBeValue(args, i + 1)) value = args[++i];
          if (value.empty()) {
            cl.Error = a + " needs the name of a settings file";
          } else {
            cl.IniPath = value;
            cl.HasIniPath = true;
          }
          break;
        case 'l':
          cl.OutputLatency = SwitchNumber(value);
          break;
        case 'w':
          cl.WaitForDevice = true;
          break;
        default:
          break;
      }
      continue;
    }
    // After "--" even a name such as "-x.sf2" arrives here as a font. Arguments that are not font
    // names are ignored.
    if (IsSoundFontName(a)) cl.SoundFont = a;
  }
  return cl;
}

std::string UsageLine() { return "Usage: tavik [options] [SOUNDFONT.sf2 | GROUP.sfg]"; }

// Nothing ties this text to ParseCommandLine, so a switch changed there has to be changed here by
// hand.
std::string UsageText() {
  return std::string(kBaseCaption) + " - software MIDI synthesizer\n\n" + UsageLine() +
         "\n"
         "\n"
         "Tavik plays the MIDI it receives on its input ports (\"Tavik Port 1\" and, in two-port\n"
         "mode, \"Tavik Port 2\", on the ALSA sequencer or JACK) through SoundFont instruments.\n"
         "Its main window shows the channels, the loaded soundfont and the effects (reverb,\n"
         "chorus, delay, bass and treble boost, output reverb); its menus open the settings,\n"
         "the MIDI device and JACK dialogs, the drum settings and the soundfont group editor.\n"
         "A soundfont or group named on the command line is loaded at start-up; when it\n"
         "cannot be loaded, the configured one plays and stays configured.\n"
         "\n"
         "Options (a switch may start with - or /; its value follows the letter directly):\n"
         "  -AN, --asio[=N]     N = 1: play through the low-latency JACK output, 0: the default\n"
         "                      output (this run only; the UseASIO setting is kept)\n"
         "  -LN, --latency=N    output buffer length in milliseconds, for this run only\n"
         "  -IPATH, -I PATH, --ini=PATH, --ini PATH\n"
         "                      use this settings file (\".ini\" is added when it has no\n"
         "                      extension; relative to the current directory)\n"
         "  -H, --hidden        start with the window hidden in the notification area\n"
         "  -W, --wait          wait for a MIDI device to appear instead of warning\n"
         "      --no-gui        run without windows: warnings go to standard error, and\n"
         "                      SIGINT or SIGTERM ends the program and saves the settings\n"
         "      --midi-api=API  MIDI system of the input ports for this run: alsa or jack\n"
         "                      (default: the MidiApi setting, else ALSA, else JACK)\n"
         "      --export-nrpn FILE\n"
         "                      write the drum NRPNs Tavik understands as \"number=name\"\n"
         "                      lines (an instrument definition name list) to FILE and exit\n"
         "      --help          show this text and exit\n"
         "      --version       show the version and exit\n"
         "  --                  every argument after it is a file\n"
         "\n"
         "Qt's own switches (-style NAME, -platform NAME, -stylesheet FILE,\n"
         "-qwindowgeometry WxH+X+Y, ...) are passed to Qt.\n"
         "\n"
         "Examples: tavik -A1 -L40   tavik --ini=studio ~/sf2/piano.sf2   tavik --no-gui\n"
         "\n"
         "Settings are kept in Tavik.Ini beside the program when that file exists, otherwise in\n"
         "$XDG_CONFIG_HOME/Tavik/Tavik.Ini (~/.config/Tavik/Tavik.Ini). The interface is in\n"
         "Korean for Korean locales and in English otherwise; the Language setting (ko or en)\n"
         "overrides the locale. See tavik(1).\n";
}

// A lower nice value means more processor time. 2, like any number outside 0 to 4, gives nullopt,
// and the process then keeps the nice value it was started with.
std::optional<int> NiceForPriority(std::int32_t priority) {
  switch (priority) {
    case 0:
      return -10;
    case 1:
      return -5;
    case 3:
      return 5;
    case 4:
      return 19;
    default:
      return std::nullopt;
  }
}

std::unique_ptr<TKVS> LoadSettings(const std::string& path, EffectValues& applied, bool* fileRead) {
  auto settings = std::make_unique<TKVS>(path);
  settings->SetStartupDefaults();
  applied = DefaultEffectValues;
  // Has to come before Load, or the defaults would replace what the file says. applied keeps the
  // defaults even after a file was read, so it can differ from the effect values in the settings.
  GatherEffectSettings(*settings, applied);
  bool read = settings->Load();
  if (fileRead) *fileRead = read;
  return settings;
}

void ApplyDrumMap2(Engine& engine, const TKVS& settings) {
  // Every channel starts on map 1, so one dropped from the list goes back to it. The list counts
  // from 1 and the array from 0: "10, 11" sets entries 9 and 10 to map 2. Items that are not
  // numbers or are out of range are skipped.
  for (int ch = 0; ch < kMaxChannels; ++ch) engine.DefaultDrumMapNumber[ch] = 1;
  for (const std::string& item : SplitCommaText(settings.Drum.DrumMap2)) {
    auto n = ParseIniInteger(item);
    if (n && *n >= 1 && *n <= kMaxChannels) engine.DefaultDrumMapNumber[*n - 1] = 2;
  }
  // The defaults are copied to the maps in use, replacing any map chosen for a channel before.
  for (int ch = 0; ch < kMaxChannels; ++ch)
    engine.DrumMapNumber[ch] = static_cast<std::int32_t>(engine.DefaultDrumMapNumber[ch]);
}

// Expects state.Settings to be loaded and state.OutputMode to hold the command line's choice
// already.
void ApplyStartupSettings(StartupState& state, Engine& engine) {
  TKVS& s = *state.Settings;

  state.TwoPortMode = s.KVS.Use2Port == 1;
  // This is the index of the last channel, not a count: 31 stands for 32 channels over two ports.
  engine.LastChannel = state.TwoPortMode ? 31 : 15;

  s.LimitAndMigrate();
  // Maps 0 to 32 onto 0.0 to 2.0, so 16 gives a width of 1.0.
  engine.Dsp.StereoWidth = static_cast<float>(std::clamp(s.KVS.StereoEh, 0, 32)) / 16.0f;
  SetDrumMapString(engine, s.Drum.Channels);
  state.UseDelaySysEx = s.Delay.UseDelaySysEx == 1;

  // Multiplying by 1000 first turns seconds into milliseconds; dividing by the timer's interval
  // then gives the number of timer ticks to wait.
  engine.AutoResetTicks = s.KVS.AutoResetDelay * 1000 / kMainTimerIntervalMs;
  state.CurrentFontFile = s.KVS.SoundFont;
  state.PortDevice1 = s.KVS.Device;
  state.PortDevice2 = s.KVS.Device2;
  // Negative means that the command line gave no usable mode. A mode given there stays in the
  // state and is not written back to the settings here.
  if (state.OutputMode < 0) state.OutputMode = s.KVS.UseASIO;
  engine.OverNoteEnabled = s.KVS.OverNote == 1;
  engine.GSResetEnabled = s.KVS.UseGSReset == 1;
  engine.LoadingType = s.KVS.LoadingType;
  engine.UnloadWithReset = s.KVS.UnloadWithReset;

  // The drum adjustments as they stand before the settings are applied count as already sent,
  // so the first pass of the pending effects sends the settings' values to the drum channels.
  const int last = engine.LastChannel;
  for (int ch = 0; ch <= last; ++ch) {
    engine.AppliedDrumReverb[ch] = static_cast<std::int32_t>(engine.DrumReverbAdd);
    engine.AppliedDrumChorus[ch] = static_cast<std::int32_t>(engine.DrumChorusAdd);
    engine.AppliedDrumCutoff[ch] = static_cast<std::int32_t>(engine.DrumCutoff);
    engine.AppliedDrumResonance[ch] = static_cast<std::int32_t>(engine.DrumResonance);
    engine.ReverbSend[ch] = kResetReverbSend;
  }

  ApplyDrumMap2(engine, s);

  engine.DrumReverbAdd = s.Drum.Reverb;
  engine.DrumChorusAdd = s.Drum.Chorus;
  engine.DrumCutoff = s.Drum.CutOff;
  engine.DrumResonance = s.Drum.Reson;
  state.DrumLevel = s.Drum.Level;
}

// Empty fields of env fall back to the real environment, program folder and current directory.
SettingsLocation SettingsLocationFor(const StartupEnvironment& env, const CommandLine& cl) {
  EnvLookup lookup = env.Env ? env.Env : EnvLookup(DefaultEnv);
  std::string exeDir = env.ExecutableDir.empty() ? ExecutableDirectory() : env.ExecutableDir;
  std::string cwd = env.CurrentDir.empty() ? CurrentDirectory() : env.CurrentDir;
  SettingsLocation location = DefaultSettingsLocation(exeDir, lookup);
  if (cl.HasIniPath) {
    location.path = cl.IniPath;
    // Only the default location may ask for its folder to be created; a file named by the user
    // does not.
    location.createFolder = false;
  }
  location.path = CompleteSettingsPath(location.path, cwd);
  return location;
}

StartupState RunStartup(const StartupEnvironment& env, Engine& engine,
                        MidiDeviceEnumerator* devices) {
  StartupState state;
  CommandLine cl = ParseCommandLine(env.Args, env.PathExists);
  state.OutputMode = cl.OutputMode;
  state.OutputLatency = cl.OutputLatency;
  state.WaitForDevice = cl.WaitForDevice;
  state.StartHidden = cl.StartHidden;
  state.NoGui = cl.NoGui;
  state.ShowHelp = cl.ShowHelp;
  state.ShowVersion = cl.ShowVersion;
  // Returns before any settings are read, so Settings is not filled in and the engine is left
  // untouched. Callers must check these two flags first.
  if (cl.ShowHelp || cl.ShowVersion) return state;

  const SettingsLocation location = SettingsLocationFor(env, cl);
  const bool createFolder = location.createFolder;
  state.SettingsPath = location.path;

  // devices may be null, which counts as no devices and no MIDI system.
  state.DeviceCount = devices ? devices->EnumerateInputDevices() : 0;
  // Tavik's own ports take connections from any program, so the warning is for a missing MIDI
  // system, not for a system without other sources.
  const bool haveMidi = devices && (state.DeviceCount > 0 || devices->HasMidiSystem());
  // With --wait a missing system is expected, so nothing is reported.
  if (!haveMidi && !state.WaitForDevice) state.Warnings.push_back(kTextNoMidiDevice);

  state.Settings =
      LoadSettings(state.SettingsPath, state.AppliedEffectValues, &state.SettingsFileRead);
  state.Settings->CreateFolder = createFolder;

  // The stored soundfont stays until the one named here has loaded (Session::Init).
  state.CommandLineFont = cl.SoundFont;

  // A SetNice supplied by the caller replaces the change to the real process.
  if (auto nice = NiceForPriority(state.Settings->KVS.Priority)) {
    if (env.SetNice)
      env.SetNice(*nice);
    else
      SetProcessNice(*nice);
  }

  ApplyStartupSettings(state, engine);
  return state;
}

}  // namespace tavik
