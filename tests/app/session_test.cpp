#include "app/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "audio/recording_synth.h"
#include "common/fake_midi_system.h"
#include "common/quiet_output.h"
#include "common/temp_dir.h"
#include "settings/ini_file.h"

namespace tavik {
namespace {

using testing::QuietOutput;

using testing::FakeMidiSystem;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    synth.AddFont(dir / "gm.sf2", {{{0, "Piano"}, {25, "Guitar"}, {32768, "Standard"}}});
    midi.sources = {"Keyboard:out", "Sequencer:out"};
  }
  StartupEnvironment Env(std::vector<std::string> args) {
    StartupEnvironment env;
    env.Args = std::move(args);
    env.ExecutableDir = dir.path();
    env.CurrentDir = dir.path();
    env.SetNice = [](int) {};
    return env;
  }
  test::TempDir dir;
  RecordingSynth synth;
  QuietOutput audio;
  FakeMidiSystem midi;
};

TEST_F(SessionTest, RunsFromSettingsAndSavesWhatChangedAtShutDown) {
  const std::string ini = dir / "t.ini";
  test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nDevice=1\r\nVolume=20\r\nSoundFont=" +
                            (dir / "gm.sf2") + "\r\n[Mine]\r\nKeep=yes\r\n");
  Session s(synth, audio, midi, nullptr);
  ASSERT_TRUE(s.Create(Env({"--no-gui", "--ini=" + ini})));
  s.Init();
  EXPECT_TRUE(s.TakeWarnings().empty());
  EXPECT_NE(s.engine().SynthStream, 0u);
  EXPECT_EQ(s.fonts().CurrentFontFile, dir / "gm.sf2");
  EXPECT_TRUE(midi.open);
  EXPECT_EQ(s.deviceCaption(), "Sequencer:out");
  EXPECT_EQ(s.engine().MasterScale.load(), 80);

  // A note from the connected device reaches the synthesizer.
  synth.Clear();
  midi.Send(0, {0x90, 60, 100});
  auto ev = synth.TakeEvents();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back(), (RecordedEvent{0, kEventNote, 60 + 100 * 256}));

  s.SetVolume(31);
  EXPECT_EQ(s.Close(), SaveOutcome::Saved);
  EXPECT_TRUE(s.closed());
  EXPECT_FALSE(midi.open);
  const std::string saved = test::ReadBytes(ini);
  EXPECT_NE(saved.find("Volume=31\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Device=1\r\n"), std::string::npos);
  EXPECT_NE(saved.find("[Mine]\r\nKeep=yes\r\n"), std::string::npos);
}

TEST_F(SessionTest, UnwritableSettingsKeepTheRunGoingUntilGivenUp) {
  const std::string ini = dir / "t.ini";
  test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nVolume=20\r\n");
  for (bool giveUp : {false, true}) {
    SCOPED_TRACE(giveUp ? "given up" : "tried again");
    Session s(synth, audio, midi, nullptr);
    ASSERT_TRUE(s.Create(Env({"--ini=" + ini})));
    s.Init();
    s.SetVolume(31);
    // A folder in place of the file: the write fails even for root.
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    std::string error;
    EXPECT_EQ(s.Close(&error), SaveOutcome::Failed);
    EXPECT_EQ(error, "Unable to write to " + ini);
    EXPECT_FALSE(s.closed());
    EXPECT_TRUE(midi.open);  // ports stay open, the user may try again
    std::filesystem::remove(ini);
    if (giveUp) {
      s.CloseWithoutSaving();
      EXPECT_FALSE(std::filesystem::exists(ini));
    } else {
      EXPECT_EQ(s.Close(), SaveOutcome::Saved);
      EXPECT_NE(test::ReadBytes(ini).find("Volume=31\r\n"), std::string::npos);
    }
    EXPECT_TRUE(s.closed());
    EXPECT_FALSE(midi.open);
    test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nVolume=20\r\n");
  }
}

// A settings file its user made read-only (mode 444, even when root runs the program) is not
// replaced: the shut-down goes on, and what it says names the file.
TEST_F(SessionTest, ReadOnlySettingsAreLeftAsTheyAre) {
  const std::string ini = dir / "t.ini";
  const std::string old = "[KVS]\r\nVersion=1.6.9\r\nVolume=20\r\n";
  test::WriteBytes(ini, old);
  ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
  Session s(synth, audio, midi, nullptr);
  ASSERT_TRUE(s.Create(Env({"--ini=" + ini})));
  s.Init();
  s.SetVolume(31);
  EXPECT_EQ(s.Close(), SaveOutcome::ReadOnly);
  EXPECT_TRUE(s.closed());
  EXPECT_FALSE(midi.open);
  EXPECT_EQ(test::ReadBytes(ini), old);
  EXPECT_EQ(s.ReadOnlyMessage(), std::string(kTextSettingsReadOnly) + ini);
}

// What the loading shows in its message boxes.
class RecordingUi : public FontUi {
 public:
  std::vector<std::string> warnings;
  bool AskSaveChanges() override { return false; }
  void Warning(const std::string& text) override { warnings.push_back(text); }
  void Error(const std::string& text) override { warnings.push_back(text); }
};

// A soundfont deleted, renamed or on an unmounted disk since the last run: the start names it, the
// program plays on without it, and the shut-down keeps the setting, so the next start plays it
// again once it is back instead of the user having to choose it anew.
TEST_F(SessionTest, SoundFontGoneSinceLastRunIsNamedAndKept) {
  test::WriteBytes(dir / "kit.sfg",
                   "[SFG]\r\nversion=1.6.8\r\n\r\n[SoundFont]\r\nfilename=lost.sf2\r\n"
                   "volume=100\r\n");
  struct Case {
    std::string setting;  // SoundFont= of the settings file
    std::string named;    // what the warning must name
  } const cases[] = {
      {dir / "gone.sf2", dir / "gone.sf2"},
      {dir / "gone.sfg", dir / "gone.sfg"},
      {dir / "kit.sfg", "lost.sf2"},  // the group is there, its only font is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::string ini = dir / "t.ini";
    test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nDevice=0\r\nSoundFont=" + c.setting + "\r\n");
    RecordingUi ui;
    Session s(synth, audio, midi, &ui);
    ASSERT_TRUE(s.Create(Env({"--no-gui", "--ini=" + ini})));
    s.fonts().unmuteDelayMs = 0;
    s.Init();
    ASSERT_EQ(ui.warnings.size(), 1u);
    EXPECT_NE(ui.warnings[0].find(c.named), std::string::npos) << ui.warnings[0];
    EXPECT_TRUE(s.TakeWarnings().empty());

    // The run goes on: output, ports and timer work, notes reach the synthesizer.
    EXPECT_NE(s.engine().SynthStream, 0u);
    EXPECT_TRUE(midi.open);
    synth.Clear();
    midi.Send(0, {0x90, 60, 100});
    auto ev = synth.TakeEvents();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back(), (RecordedEvent{0, kEventNote, 60 + 100 * 256}));
    EXPECT_TRUE(s.Tick());

    EXPECT_EQ(s.Close(), SaveOutcome::Saved);
    EXPECT_NE(test::ReadBytes(ini).find("\r\nSoundFont=" + c.setting + "\r\n"), std::string::npos)
        << test::ReadBytes(ini);
  }

  // The soundfont is back: the next start loads it without a word.
  synth.AddFont(dir / "gone.sf2", {{{0, "Piano"}}});
  const std::string ini = dir / "t.ini";
  test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nSoundFont=" + (dir / "gone.sf2") + "\r\n");
  RecordingUi ui;
  Session s(synth, audio, midi, &ui);
  ASSERT_TRUE(s.Create(Env({"--no-gui", "--ini=" + ini})));
  s.fonts().unmuteDelayMs = 0;
  s.Init();
  EXPECT_TRUE(ui.warnings.empty());
  EXPECT_EQ(s.fonts().FontList().size(), 1u);
  EXPECT_EQ(s.Close(), SaveOutcome::Saved);
}

// A soundfont named on the command line plays instead of the stored one when it loads, and is
// then kept; one that cannot be loaded (a typo) is named, the stored one plays and stays stored,
// so the next plain start is not silent.
TEST_F(SessionTest, FontOnTheCommandLineReplacesTheStoredOneOnlyOnceLoaded) {
  synth.AddFont(dir / "other.sf2", {{{0, "Organ"}}});
  struct Case {
    std::string stored, argument;
    std::string loaded, saved;
    std::vector<std::string> named;  // what the warnings name, in order
  } const cases[] = {
      {dir / "gm.sf2", dir / "other.sf2", dir / "other.sf2", dir / "other.sf2", {}},
      {dir / "gm.sf2", dir / "typo.sf2", dir / "gm.sf2", dir / "gm.sf2", {dir / "typo.sf2"}},
      {dir / "gone.sf2",
       dir / "typo.sfg",
       "",
       dir / "gone.sf2",
       {dir / "typo.sfg", dir / "gone.sf2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::string ini = dir / "t.ini";
    test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nSoundFont=" + c.stored + "\r\n");
    RecordingUi ui;
    Session s(synth, audio, midi, &ui);
    ASSERT_TRUE(s.Create(Env({"--no-gui", "--ini=" + ini, c.argument})));
    s.fonts().unmuteDelayMs = 0;
    s.Init();
    EXPECT_EQ(s.loadedFont(), c.loaded);
    ASSERT_EQ(ui.warnings.size(), c.named.size());
    for (std::size_t i = 0; i < c.named.size(); ++i)
      EXPECT_NE(ui.warnings[i].find(c.named[i]), std::string::npos) << ui.warnings[i];
    EXPECT_EQ(s.Close(), SaveOutcome::Saved);
    EXPECT_NE(test::ReadBytes(ini).find("\r\nSoundFont=" + c.saved + "\r\n"), std::string::npos)
        << test::ReadBytes(ini);
  }
}

// A MIDI source (a USB keyboard unplugged, a sequencer closed) that is gone at the start or goes
// away during the run: the port stays, and the shut-down saves the device the user chose, not
// "none" or whatever else is there now.
TEST_F(SessionTest, MidiSourceThatGoesAwayKeepsTheSavedDevice) {
  const std::vector<std::string> both = {"Keyboard:out", "Sequencer:out"};
  const std::vector<std::string> one = {"Keyboard:out"};
  const std::string cannotOpen = kTextDeviceOpenFailed;
  const std::string twoPorts = "Use2Port=1\r\nDevice=0\r\nDevice2=1\r\n";
  struct Case {
    const char* what;
    std::string keys;  // [KVS] lines
    std::vector<std::string> atStart, later;
    std::vector<std::string> warnings;
    std::string saved;  // the Device lines expected in the file
    bool midiSystem = true;
  } const cases[] = {
      {"gone before the start", "Device=1\r\n", one, one, {cannotOpen}, "Device=1\r\n"},
      {"no source left at all", "Device=1\r\n", {}, {}, {}, "Device=1\r\n"},
      {"gone during the run", "Device=1\r\n", both, one, {}, "Device=1\r\n"},
      {"every source gone during the run", "Device=1\r\n", both, {}, {}, "Device=1\r\n"},
      {"second port's source gone", twoPorts, one, one, {cannotOpen}, "Device=0\r\nDevice2=1\r\n"},
      {"no MIDI system at all", "Device=1\r\n", {}, {}, {kTextNoMidiDevice}, "Device=1\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ini = dir / "t.ini";
    test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\n" + c.keys);
    midi.sources = c.atStart;
    midi.available = c.midiSystem;
    Session s(synth, audio, midi, nullptr);
    ASSERT_TRUE(s.Create(Env({"--no-gui", "--ini=" + ini})));
    s.Init();
    EXPECT_EQ(s.TakeWarnings(), c.warnings);
    midi.sources = c.later;
    EXPECT_TRUE(s.Tick());
    // Tavik's own ports stay for any program to connect to.
    EXPECT_EQ(midi.open, c.midiSystem);
    EXPECT_EQ(s.Close(), SaveOutcome::Saved);
    const std::string saved = test::ReadBytes(ini);
    EXPECT_NE(saved.find("\r\n" + c.saved), std::string::npos) << saved;
  }
}

TEST_F(SessionTest, LowLatencyPathFallsBackAndTimerRuns) {
  audio.lowLatencyWorks = false;
  const std::string ini = dir / "t.ini";
  test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nAutoReset=1\r\n");
  Session s(synth, audio, midi, nullptr);
  ASSERT_TRUE(s.Create(Env({"-A1", "--ini=" + ini})));
  s.Init();
  auto warnings = s.TakeWarnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings[0], kWarnLowLatencyInit);
  EXPECT_EQ(s.state().OutputMode, 0);
  EXPECT_NE(s.caption().find("(Latency = "), std::string::npos);

  // A GM system on from the port resets; the timer then applies what it marked.
  midi.Send(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  EXPECT_TRUE(s.engine().EffectsDirty.load());
  s.Tick();
  EXPECT_FALSE(s.engine().EffectsDirty.load());
  EXPECT_EQ(s.Close(), SaveOutcome::Saved);
}

TEST_F(SessionTest, NoMidiSystemWarnsAndWaitingOpensItLater) {
  midi.available = false;
  Session s(synth, audio, midi, nullptr);
  ASSERT_TRUE(s.Create(Env({"--ini=" + (dir / "t.ini")})));
  auto warnings = s.TakeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], kTextNoMidiDevice);

  Session w(synth, audio, midi, nullptr);
  ASSERT_TRUE(w.Create(Env({"/W", "--ini=" + (dir / "t.ini")})));
  EXPECT_TRUE(w.TakeWarnings().empty());
  w.Init();
  EXPECT_FALSE(midi.open);
  midi.available = true;
  w.Tick();
  EXPECT_TRUE(midi.open);
  EXPECT_FALSE(w.ports().WaitForDevice);
}

TEST_F(SessionTest, HelpAndVersionStopBeforeAnythingStarts) {
  Session s(synth, audio, midi, nullptr);
  EXPECT_FALSE(s.Create(Env({"--version"})));
  EXPECT_TRUE(s.state().ShowVersion);
  EXPECT_FALSE(midi.open);
}

// Message boxes pump events: a timer tick, a click on "리셋" or a second dropped file arriving
// while a load shows its warning must not start a second load or a reset.
class ReenteringUi : public FontUi {
 public:
  Session* session = nullptr;
  std::vector<std::string> reentries;
  bool AskSaveChanges() override { return false; }
  void Warning(const std::string&) override {
    reentries.push_back(std::string(session->Tick() ? "tick" : "-") +
                        (session->Reset() ? " reset" : " -") +
                        (session->LoadSoundFont(other) ? " load" : " -"));
  }
  void Error(const std::string&) override {}
  std::string other;
};

TEST_F(SessionTest, WorkThatPumpsEventsIsNotStartedAgainFromInside) {
  ReenteringUi ui;
  ui.other = dir / "gm.sf2";
  Session s(synth, audio, midi, &ui);
  ui.session = &s;
  ASSERT_TRUE(s.Create(Env({"--ini=" + (dir / "t.ini")})));
  s.fonts().unmuteDelayMs = 0;
  s.Init();  // the start-up's own load is guarded too (its warnings re-enter here)
  for (const std::string& r : ui.reentries) EXPECT_EQ(r, "- - -");
  ui.reentries.clear();
  s.engine().AutoResetEnabled = true;
  s.engine().AutoResetCountdown = 1;  // the next tick would reset
  synth.Clear();

  EXPECT_TRUE(s.LoadSoundFont(dir / "missing.sf2"));  // warns while loading
  ASSERT_EQ(ui.reentries, std::vector<std::string>{"- - -"});
  for (const std::string& call : synth.Calls())
    EXPECT_EQ(call.find("FontInit " + (dir / "gm.sf2")), std::string::npos) << call;
  EXPECT_EQ(s.engine().AutoResetCountdown.load(), 1);  // the tick did not run

  // Once the load is over the same calls work again.
  EXPECT_TRUE(s.Tick());
  EXPECT_EQ(s.engine().AutoResetCountdown.load(), 0);
  EXPECT_TRUE(s.LoadSoundFont(dir / "gm.sf2"));
  EXPECT_EQ(s.fonts().CurrentFontFile, dir / "gm.sf2");
  EXPECT_TRUE(s.Reset());
  EXPECT_FALSE(s.busy().busy());
}

}  // namespace
}  // namespace tavik
