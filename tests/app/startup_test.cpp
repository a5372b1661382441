/*
 * Runs the start-up code from raw arguments to a configured engine and checks each stage's result.
 * The table tests at the top call the argument functions directly: splitting off Qt's switches,
 * parsing the rest and reading a switch's number. The fixture tests go through RunStartup with a
 * temporary folder tree, a map as the environment and a recorded nice call, then compare the
 * returned state, the shared engine and the saved file. The last test takes the tools' route,
 * which applies a settings file to an engine without saving it.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "app/effects.h"
#include "app/system_setup.h"
#include "audio/dsp.h"
#include "common/temp_dir.h"
#include "engine/engine.h"

namespace tavik {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// One argument list and the whole result it must give. Members that expected does not name keep
// their CommandLine defaults, so a row also proves that its arguments set nothing else.
struct CommandLineCase {
  std::vector<std::string> args;
  CommandLine expected;
};

TEST(CommandLineTest, ArgumentListsGiveTheseValues) {
  // Stands in for the file system, so the result does not depend on the machine. Without its entry
  // here, "/home" would be read like "/hidden" and set StartHidden.
  const std::set<std::string> existing = {"/home", "/media/x.bin"};
  auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
  // Later arguments win: in "/W /A1 /L20 x.sfg /A" the final /A has no number and puts OutputMode
  // back to -1, undoing /A1, and of "a.sf2 b.sfg" the second font is kept. A number too large for
  // int, as in /A99999999999, counts as no number. An error does not stop the parsing: "-I -A1"
  // reports the missing name and still sets mode 1.
  const CommandLineCase cases[] = {
      {{}, {}},
      {{"/A1"}, {.OutputMode = 1}},
      {{"-a0"}, {.OutputMode = 0}},
      {{"/A"}, {}},
      {{"/Ax"}, {}},
      {{"/A99999999999"}, {}},
      {{"/L=40ms"}, {.OutputLatency = 40}},
      {{"-L30"}, {.OutputLatency = 30}},
      {{"/W"}, {.WaitForDevice = true}},
      {{"-w"}, {.WaitForDevice = true}},
      {{"/H"}, {.StartHidden = true}},
      {{"/hidden"}, {.StartHidden = true}},
      {{"/home"}, {}},  // an existing path is not a switch
      {{"/media/x.bin"}, {}},
      {{"/Isettings"}, {.HasIniPath = true, .IniPath = "settings"}},
      {{"-i/x/my"}, {.HasIniPath = true, .IniPath = "/x/my"}},
      {{"/Ia", "-Ib"}, {.HasIniPath = true, .IniPath = "b"}},
      {{"/"}, {}},
      {{"-"}, {}},
      {{"song.SF2"}, {.SoundFont = "song.SF2"}},
      {{"a.sf2", "b.sfg", "notes.txt"}, {.SoundFont = "b.sfg"}},
      {{"/usr/share/sounds/sf2/GM.sf2"}, {.SoundFont = "/usr/share/sounds/sf2/GM.sf2"}},
      {{"/Z5", "readme.txt", "--bogus"}, {}},
      {{"--asio=1"}, {.OutputMode = 1}},
      {{"--asio"}, {.OutputMode = 1}},
      {{"--asio=0"}, {.OutputMode = 0}},
      {{"--latency=30"}, {.OutputLatency = 30}},
      {{"--latency", "30"}, {.OutputLatency = 30}},
      {{"--ini=foo"}, {.HasIniPath = true, .IniPath = "foo"}},
      {{"--ini", "my dir/x.ini"}, {.HasIniPath = true, .IniPath = "my dir/x.ini"}},
      {{"--hidden", "--wait", "--no-gui"},
       {.WaitForDevice = true, .StartHidden = true, .NoGui = true}},
      {{"--help"}, {.ShowHelp = true}},
      {{"--version"}, {.ShowVersion = true}},
      {{"--", "-A1.sf2", "/W"}, {.SoundFont = "-A1.sf2"}},
      {{"/W", "/A1", "/L20", "x.sfg", "/A"},
       {.OutputMode = -1, .OutputLatency = 20, .WaitForDevice = true, .SoundFont = "x.sfg"}},
      // -I with its value as the next argument; alone, or before another switch, it is an error.
      {{"-I", "my dir/s.ini", "a.sf2"},
       {.HasIniPath = true, .IniPath = "my dir/s.ini", .SoundFont = "a.sf2"}},
      {{"/i", "/x/s"}, {.HasIniPath = true, .IniPath = "/x/s"}},
      {{"-I"}, {.Error = "-I needs the name of a settings file"}},
      {{"-I", "-A1"}, {.OutputMode = 1, .Error = "-I needs the name of a settings file"}},
      {{"--ini"}, {.Error = "--ini needs the name of a settings file"}},
      {{"--ini="}, {.Error = "--ini= needs the name of a settings file"}},
      // Qt's own switches and their values are Qt's: a value is never a soundfont or a switch.
      {{"-style", "fusion.sf2", "a.sf2"}, {.SoundFont = "a.sf2"}},
      {{"--style=x.sf2", "-stylesheet", "/W.sf2"}, {}},
      {{"-platform", "offscreen", "-qwindowgeometry", "300x200+0+0", "-H"}, {.StartHidden = true}},
      {{"-widgetcount", "-icon", "i.sfg"}, {}},  // not /W, not -I"con"
      {{"-style"}, {}},
      {{"--", "-style", "b.sf2"}, {.SoundFont = "b.sf2"}},
  };
  // Each member is compared on its own so that a failure names the one that differs. The brackets
  // in the label keep argument borders visible: "--ini" followed by "my dir/x.ini" prints as
  // [--ini][my dir/x.ini].
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    CommandLine got = ParseCommandLine(c.args, exists);
    const CommandLine& e = c.expected;
    EXPECT_EQ(got.OutputMode, e.OutputMode) << label;
    EXPECT_EQ(got.OutputLatency, e.OutputLatency) << label;
    EXPECT_EQ(got.WaitForDevice, e.WaitForDevice) << label;
    EXPECT_EQ(got.StartHidden, e.StartHidden) << label;
    EXPECT_EQ(got.NoGui, e.NoGui) << label;
    EXPECT_EQ(got.ShowHelp, e.ShowHelp) << label;
    EXPECT_EQ(got.ShowVersion, e.ShowVersion) << label;
    EXPECT_EQ(got.HasIniPath, e.HasIniPath) << label;
    EXPECT_EQ(got.IniPath, e.IniPath) << label;
    EXPECT_EQ(got.SoundFont, e.SoundFont) << label;
    EXPECT_EQ(got.Error, e.Error) << label;
  }
}

// Both output lists keep the order of the input. A switch written with "=" already has its value,
// so "--style=kvantum" does not swallow the "-platform" after it, and "-reverse" takes none, so
// "--ini=x" stays ours. A "-platform" at the very end is passed on without a value. From "--"
// onwards everything is ours, the "--" included, because ParseCommandLine still needs it to take
// what follows literally.
TEST(CommandLineTest, QtSwitchesAreHandedToQtWithTheirValues) {
  struct Case {
    std::vector<std::string> args, ours, toolkit;
  };
  const Case cases[] = {
      {{"-style", "fusion", "a.sf2", "-A1"}, {"a.sf2", "-A1"}, {"-style", "fusion"}},
      {{"--style=kvantum", "-platform", "xcb", "-reverse", "--ini=x"},
       {"--ini=x"},
       {"--style=kvantum", "-platform", "xcb", "-reverse"}},
      {{"-stylesheet", "my.qss", "-qwindowgeometry", "640x480"},
       {},
       {"-stylesheet", "my.qss", "-qwindowgeometry", "640x480"}},
      {{"-I", "s.ini", "-platform"}, {"-I", "s.ini"}, {"-platform"}},
      {{"--", "-style", "x"}, {"--", "-style", "x"}, {}},
      {{"-Style", "-styles", "-s"}, {"-Style", "-styles", "-s"}, {}},  // Qt's names are exact
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    const SplitArguments split = SplitToolkitArguments(c.args);
    EXPECT_EQ(split.ours, c.ours) << label;
    EXPECT_EQ(split.toolkit, c.toolkit) << label;
  }
}

// The digits are collected from the whole text and other characters are skipped: "4x2" gives 42,
// and "-5" gives 5 because the sign is dropped as well. That leaves -1 free to mean "no number",
// for text without digits and for values past the int range, which begins one above 2147483647.
TEST(CommandLineTest, SwitchNumber) {
  const std::pair<const char*, int> cases[] = {
      {"1", 1},           {"=40ms", 40}, {"", -1},   {"x", -1},
      {"4x2", 42},        {"-5", 5},     {"007", 7}, {"2147483647", 2147483647},
      {"2147483648", -1},
  };
  for (auto [text, n] : cases) EXPECT_EQ(SwitchNumber(text), n) << text;
}

// Reports a fixed number of MIDI inputs, so the start-up tests need no hardware and can ask for
// the case of no device at all.
class CountingDevices : public MidiDeviceEnumerator {
 public:
  explicit CountingDevices(int n) : n_(n) {}
  int EnumerateInputDevices() override {
    ++calls;
    return n_;
  }
  int calls = 0;

 private:
  int n_;
};

// A start-up in its own folders: the executable's folder, the current folder and the user's
// configuration folder are all inside a temporary folder.
class StartupTest : public ::testing::Test {
 protected:
  // Only bin and cwd are created. The config and home folders are named but left missing, so a
  // save has to make its own folders. GoogleTest builds a new fixture for each test, so nothing
  // set here carries over to the next one.
  void SetUp() override {
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "cwd");
    vars["XDG_CONFIG_HOME"] = dir / "config";
    vars["HOME"] = dir / "home";
  }

  // Runs one complete start-up. Calls within one test share vars, niceCalls and engine, so a
  // second Start sees what the first left in them. One device is the default because zero adds a
  // warning. The counter lives only as long as this call, so the returned state must not refer to
  // it.
  StartupState Start(std::vector<std::string> args, int devices = 1) {
    StartupEnvironment env;
    env.Args = std::move(args);
    env.ExecutableDir = dir / "bin";
    env.CurrentDir = dir / "cwd";
    // Answers like getenv, with nullptr for an unset name. The pointer belongs to the string in
    // vars and is good only until that entry changes.
    env.Env = [this](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
    // Records the request in place of changing the priority of the test process.
    env.SetNice = [this](int nice) { niceCalls.push_back(nice); };
    CountingDevices counter(devices);
    return RunStartup(env, engine, &counter);
  }

  TempDir dir;
  std::map<std::string, std::string> vars;
  // An empty list means that no nice value was requested, which is a different result from a
  // request for 0.
  std::vector<int> niceCalls;
  Engine engine;
};

TEST_F(StartupTest, SettingsPathFollowsTheCommandLineAndTheLinuxLocations) {
  // No file anywhere: the per-user configuration folder, made on the first save.
  StartupState s = Start({});
  EXPECT_EQ(s.SettingsPath, dir / "config/Tavik/Tavik.Ini");
  EXPECT_FALSE(s.SettingsFileRead);
  // Neither config nor config/Tavik exists yet, so the check below passes only if Save makes the
  // folders too.
  s.Settings->Save();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "config/Tavik/Tavik.Ini"));

  // Without XDG_CONFIG_HOME (or with a relative one): ~/.config.
  vars["XDG_CONFIG_HOME"] = "relative/cfg";
  EXPECT_EQ(Start({}).SettingsPath, dir / "home/.config/Tavik/Tavik.Ini");

  // A portable copy beside the executable wins.
  WriteBytes(dir / "bin/Tavik.Ini", "[KVS]\r\nVersion=1.6.9\r\nVoices=123\r\n");
  // XDG_CONFIG_HOME still holds the relative path and the home location is still available, so the
  // file in bin is being preferred to a usable alternative.
  StartupState portable = Start({});
  EXPECT_EQ(portable.SettingsPath, dir / "bin/Tavik.Ini");
  EXPECT_EQ(portable.Settings->KVS.Voices, 123);

  // /I: relative to the current folder, ".ini" added without an extension.
  EXPECT_EQ(Start({"/Isettings"}).SettingsPath, dir / "cwd/settings.ini");
  // The / binds before the +, so the argument is "-i" joined to a full path. Being absolute, it is
  // not placed under cwd.
  EXPECT_EQ(Start({"-i" + dir / "x/my"}).SettingsPath, dir / "x/my.ini");
  // "../s.conf" starts from cwd and is reduced to s.conf in the folder above; it has an extension
  // and so gets no ".ini".
  EXPECT_EQ(Start({"--ini=../s.conf"}).SettingsPath, dir / "s.conf");
  // The dot in "a.b" belongs to a folder name. Only the last part decides about the extension, so
  // "c" becomes "c.ini".
  EXPECT_EQ(Start({"-Ia.b/c"}).SettingsPath, dir / "cwd/a.b/c.ini");
}

TEST_F(StartupTest, SwitchesReplaceSettingsForOneRunOnly) {
  const std::string ini = dir / "cwd/t.ini";
  WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nUseASIO=0\r\nLatency=100\r\nSoundFont=/old.sf2\r\n");
  StartupState s = Start({"/It.ini", "/A1", "/L30", "first.sf2", "second.SFG"});
  EXPECT_EQ(s.OutputMode, 1);
  EXPECT_EQ(s.OutputLatency, 30);
  // The soundfont argument is tried at the deferred start-up; until it has loaded, the stored
  // one stays (a typo must not cost the next start its sound).
  EXPECT_EQ(s.CommandLineFont, "second.SFG");
  EXPECT_EQ(s.CurrentFontFile, "/old.sf2");
  // Saved while the switches are in force: the state says mode 1 and latency 30, yet the file must
  // still say 0 and 100. Writing the run's values into Settings would make a one-time switch
  // permanent.
  s.Settings->Save();
  std::string saved = ReadBytes(ini);
  EXPECT_NE(saved.find("UseASIO=0\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Latency=100\r\n"), std::string::npos);
  EXPECT_NE(saved.find("SoundFont=/old.sf2\r\n"), std::string::npos);

  // /A without a number: the setting decides.
  WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nUseASIO=1\r\n");
  // "/Ax" has no digits and so parses as -1, which lets UseASIO=1 from the file through.
  // OutputLatency stays at -1 because no switch gave one.
  StartupState setting = Start({"/It.ini", "/Ax"});
  EXPECT_EQ(setting.OutputMode, 1);
  EXPECT_EQ(setting.OutputLatency, -1);
}

TEST_F(StartupTest, PriorityComesFromTheFileBeforeMigration) {
  const std::string ini = dir / "cwd/t.ini";
  // Each file text is paired with the nice values it must request. A Priority outside the known
  // values, such as 9, requests nothing. The first row separates the two readings: the file's own
  // 2 makes no call, although the settings in memory hold 1 after migration.
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"[KVS]\r\nVersion=1.6.5\r\nPriority=2\r\n", {}},  // stays normal now, saved as 1
      {"[KVS]\r\nVersion=1.6.9\r\nPriority=0\r\n", {-10}},
      {"[KVS]\r\nVersion=1.6.9\r\n", {-5}},  // default: above normal
      {"[KVS]\r\nVersion=1.6.9\r\nPriority=3\r\n", {5}},
      {"[KVS]\r\nVersion=1.6.9\r\nPriority=4\r\n", {19}},
      {"[KVS]\r\nVersion=1.6.9\r\nPriority=9\r\n", {}},
  };
  for (const auto& [file, nice] : cases) {
    WriteBytes(ini, file);
    // Start only appends, so without this the previous row's value would still be in the list.
    niceCalls.clear();
    StartupState s = Start({"/It.ini"});
    EXPECT_EQ(niceCalls, nice) << file;
  }
  // The loop ended with the Priority=9 file, so the 1.6.5 one is written again to look at its
  // migrated value.
  WriteBytes(ini, cases[0].first);
  EXPECT_EQ(Start({"/It.ini"}).Settings->KVS.Priority, 1);
}

// The text is Korean for a virtual MIDI device not being installed. It is compared whole, so
// rewording the message means changing it here as well. With /W the program is told to wait for
// the device, and its absence is no cause for a warning.
TEST_F(StartupTest, MissingMidiDeviceWarnsUnlessWaiting) {
  EXPECT_EQ(Start({}, 0).Warnings, std::vector<std::string>{"가상미디장치가 설치되지 않았습니다."});
  EXPECT_TRUE(Start({"/W"}, 0).Warnings.empty());
  StartupState found = Start({}, 3);
  EXPECT_TRUE(found.Warnings.empty());
  EXPECT_EQ(found.DeviceCount, 3);
}

TEST_F(StartupTest, HelpAndVersionStopBeforeTheSettings) {
  StartupState s = Start({"--help"});
  EXPECT_TRUE(s.ShowHelp);
  // No settings object is made on this path, so a caller must look at ShowHelp before it uses
  // Settings.
  EXPECT_EQ(s.Settings, nullptr);
  EXPECT_NE(UsageText().find("--latency=N"), std::string::npos);
  EXPECT_EQ(std::string(kBaseCaption), "Tavik v1.6.9");
}

TEST_F(StartupTest, RunTimeValuesReachTheEngine) {
  WriteBytes(dir / "cwd/t.ini",
             "[KVS]\r\nVersion=1.6.9\r\nUse2Port=0\r\nStereoEh=40\r\nAutoResetDelay=3\r\n"
             "OverNote=1\r\nUseGSReset=0\r\nLoadingType=1\r\nDevice=2\r\nDevice2=-1\r\n"
             "UnloadWithReset=1\r\n"
             "[Drum]\r\nChannels=0101\r\nReverb=30\r\nChorus=20\r\nCutOff=50\r\nReson=70\r\n"
             "Level=150\r\nDrumMap2=3, 11,40,x\r\n"
             "[Delay]\r\nUseDelaySysEx=1\r\n");
  StartupState s = Start({"/It.ini"});
  EXPECT_FALSE(s.TwoPortMode);
  // The last valid index, not a count: one port has channels 0 to 15, two ports 0 to 31.
  EXPECT_EQ(engine.LastChannel, 15);
  // Division by 20 would fit this value, but it would give 0.4 for the 8 in the two-port test,
  // where 0.5 is expected. The pair of tests pins the scale at both points.
  EXPECT_FLOAT_EQ(engine.Dsp.StereoWidth, 2.0f);
  // The file's Channels value has four characters and the result has 32. The ones stand at indices
  // 9 and 25, channel 10 of each port, so the short "0101" has not marked indices 1 and 3.
  EXPECT_EQ(GetDrumMapString(engine), "00000000010000000000000001000000");
  EXPECT_TRUE(s.UseDelaySysEx);
  // At this rate the file's 3 would be 6 ticks; 10 shows that it was raised to 5 first.
  EXPECT_EQ(engine.AutoResetTicks, 10);  // 5 s after the limit, two ticks a second
  EXPECT_TRUE(engine.OverNoteEnabled);
  EXPECT_FALSE(engine.GSResetEnabled);
  EXPECT_EQ(engine.LoadingType, 1);
  EXPECT_TRUE(engine.UnloadWithReset);
  EXPECT_EQ(s.PortDevice1, 2);
  EXPECT_EQ(s.PortDevice2, -1);
  EXPECT_EQ(s.OutputMode, 0);

  // Drum adjustments: the applied tables keep the built-in values, the engine takes the file's.
  for (int ch = 0; ch <= 15; ++ch) {
    EXPECT_EQ(engine.AppliedDrumReverb[ch], 0);
    EXPECT_EQ(engine.AppliedDrumChorus[ch], 0);
    EXPECT_EQ(engine.AppliedDrumCutoff[ch], 64);
    EXPECT_EQ(engine.AppliedDrumResonance[ch], 64);
    EXPECT_EQ(engine.ReverbSend[ch], 40);
  }
  EXPECT_EQ(engine.ReverbSend[16], 0);  // one port: channels 16..31 untouched
  EXPECT_EQ(engine.DrumReverbAdd, 30);
  EXPECT_EQ(engine.DrumChorusAdd, 20);
  EXPECT_EQ(engine.DrumCutoff, 50);
  EXPECT_EQ(engine.DrumResonance, 70);
  EXPECT_EQ(s.DrumLevel, 150);

  // DrumMap2=3, 11,40,x: channels 3 and 11 (indices 2 and 10) on map 2.
  for (int ch = 0; ch < 32; ++ch) {
    // The 11 is read despite the space before it, and x selects no channel. The file counts
    // channels from 1 while the tables count from 0.
    int expected = (ch == 2 || ch == 10) ? 2 : 1;
    EXPECT_EQ(engine.DefaultDrumMapNumber[ch], expected) << ch;
    EXPECT_EQ(engine.DrumMapNumber[ch], expected) << ch;
  }
}

TEST_F(StartupTest, TwoPortModeAndQuotedDrumMap2) {
  WriteBytes(dir / "cwd/t.ini",
             "[KVS]\r\nVersion=1.6.9\r\nUse2Port=1\r\nStereoEh=8\r\n"
             "[Drum]\r\nDrumMap2=\"1 32\",\"5\",0,33\r\n");
  StartupState s = Start({"/It.ini"});
  EXPECT_TRUE(s.TwoPortMode);
  EXPECT_EQ(engine.LastChannel, 31);
  EXPECT_FLOAT_EQ(engine.Dsp.StereoWidth, 0.5f);
  EXPECT_EQ(engine.ReverbSend[31], 40);
  // Only "5" counts, as index 4. Splitting "1 32" at its space would also put indices 0 and 31 on
  // map 2, and 0 and 33 lie outside channels 1 to 32.
  for (int ch = 0; ch < 32; ++ch)
    EXPECT_EQ(engine.DrumMapNumber[ch], ch == 4 ? 2 : 1) << ch;  // "1 32" is one item
}

TEST_F(StartupTest, FirstRunAndItsSave) {
  StartupState s = Start({});
  EXPECT_EQ(s.Settings->KVS.Version, "1.6.9");
  EXPECT_EQ(s.Settings->KVS.LoadingType, 2);
  EXPECT_EQ(engine.LoadingType, 2);
  EXPECT_EQ(s.AppliedEffectValues,
            (EffectValues{100, 2100, 171, 90, 2000, 100, 171, 49, 25, 100, 0, 100, 340, 35, 3}));
  EXPECT_EQ(EffectSettingsValues(*s.Settings), s.AppliedEffectValues);
  // The sections' own first-run values agree with the effect unit's.
  TKVS defaults("");
  // Built apart from any start, so the sections' defaults are compared directly with the effect
  // unit's table and the two cannot drift apart unnoticed.
  defaults.SetStartupDefaults();
  EXPECT_EQ(EffectSettingsValues(defaults), DefaultEffectValues);
  // Shut-down gathers the applied values before saving.
  EffectValues changed = s.AppliedEffectValues;
  // EffectValues goes by position: index 4 is the reverb's low cutoff and index 14 the delay type.
  // Both new values differ from the applied 2000 and 3, so the checks fail if the gathering leaves
  // the settings alone.
  changed[4] = 5600;
  changed[14] = 1;
  GatherEffectSettings(*s.Settings, changed);
  EXPECT_EQ(s.Settings->Reverb.LowCutoff, 5600);
  EXPECT_EQ(s.Settings->Delay.DelayType, 1);
  EXPECT_EQ(s.OutputMode, 0);
  EXPECT_EQ(s.OutputLatency, -1);
}

// The tools' start-up reads the file as the program does and never writes it.
TEST(ToolStartupTest, AppliesTheFileWithoutWritingIt) {
  TempDir dir;
  const std::string ini = dir / "trace.ini";
  // The old Version makes the load migrate, so the byte comparison further down would notice
  // migrated settings being written back.
  const std::string bytes =
      "[KVS]\nVersion=1.6.5\nOverNote=1\nUseGSReset=0\nVolume=16\nGlobalReverb=32\n"
      "AutoReset=1\n[VelocityRate]\nUse=1\nLevel=150\n[Drum]\nDrumMap2=10\nReverb=12\n";
  WriteBytes(ini, bytes);
  Engine engine;
  StartupState s = ToolStartup(engine, ini);
  EXPECT_TRUE(s.SettingsFileRead);
  EXPECT_EQ(s.OutputMode, 0);
  EXPECT_TRUE(engine.OverNoteEnabled);
  EXPECT_FALSE(engine.GSResetEnabled);
  EXPECT_EQ(s.Settings->KVS.Volume, 16);
  EXPECT_EQ(s.Settings->VelocityRate.Level, 150);
  EXPECT_EQ(engine.DrumMapNumber[9], 2);
  // The neighbour is checked as well, because reading DrumMap2=10 as a zero-based index would set
  // this entry and not 9.
  EXPECT_EQ(engine.DrumMapNumber[10], 1);
  EXPECT_EQ(engine.DrumReverbAdd, 12);
  EXPECT_EQ(ReadBytes(ini), bytes);  // migrated in memory only

  // A missing file is reported, not created.
  Engine fresh;
  // The name gets ".ini" here as it does for /I. A new engine is used because the first one
  // already had its GS reset turned off by the file.
  StartupState none = ToolStartup(fresh, dir / "none");
  EXPECT_FALSE(none.SettingsFileRead);
  EXPECT_EQ(none.SettingsPath, dir / "none.ini");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
  EXPECT_TRUE(fresh.GSResetEnabled);

  // A tool's command-line options are edits of the settings before they apply.
  Engine third;
  // The edit has to run between reading and applying: the file says OverNote=1, the edit makes it
  // 0, and the engine ends up with it off. DrumMap2 still arrives, so the edit adds to the file's
  // values and does not replace them.
  ToolStartup(third, ini, [](TKVS& t) { t.KVS.OverNote = 0; });
  EXPECT_FALSE(third.OverNoteEnabled);
  EXPECT_EQ(third.DrumMapNumber[9], 2);
}

}  // namespace
}  // namespace tavik
