#include "app/gui/install_dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/gui/main_window_hooks.h"
#include "app/session.h"
#include "audio/recording_synth.h"
#include "common/fake_midi_system.h"
#include "common/quiet_output.h"
#include "common/temp_dir.h"
#include "settings/ini_file.h"

namespace tavik {
namespace {

using testing::QuietOutput;

// The dialogs on a whole session: what they change reaches the synthesizer now and the settings
// file at shut-down.
TEST(InstallDialogs, DrumAndConfigurationChangesReachSynthAndFile) {
  test::TempDir dir;
  RecordingSynth synth;
  QuietOutput audio;
  audio.lowLatencyWorks = false;  // the default output, as on a machine without JACK
  audio.lowLatencyDevices = {};
  testing::FakeMidiSystem midi;
  midi.sources = {"Keyboard:out"};
  const std::string ini = dir / "t.ini";
  Session session(synth, audio, midi, nullptr);
  StartupEnvironment env;
  env.Args = {"--ini=" + ini};
  env.ExecutableDir = dir.path();
  env.CurrentDir = dir.path();
  env.SetNice = [](int) {};
  ASSERT_TRUE(session.Create(env));
  session.Init();

  QWidget main;
  MainWindowHooks hooks;
  int restarts = 0;
  InstallDialogs(hooks, session, &main, [&] { ++restarts; });
  ASSERT_TRUE(hooks.showConfig && hooks.runDeviceDialog && hooks.runDrumDialog);

  // Drum dialog: channel 3 becomes a drum channel, OK.
  synth.Clear();
  QTimer::singleShot(0, [&] {
    QCheckBox* box = main.findChild<QCheckBox*>("CheckBox3");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 10));
    for (QPushButton* b : main.findChildren<QPushButton*>("Button1"))
      if (b->isVisible()) b->click();
  });
  hooks.runDrumDialog();
  const auto ev = synth.TakeEvents();
  EXPECT_NE(std::find(ev.begin(), ev.end(), RecordedEvent{2, kEventDrums, 1}), ev.end());
  EXPECT_TRUE(session.engine().DrumChannel[2]);

  // Configuration dialog: new voices, "재실행".
  hooks.showConfig();
  auto* poly = main.findChild<QLineEdit*>("edPoly");
  ASSERT_NE(poly, nullptr);
  EXPECT_TRUE(poly->isVisible());
  poly->setText("128");
  main.findChild<QPushButton*>("btReRun")->click();
  EXPECT_EQ(restarts, 1);

  EXPECT_EQ(session.Close(), SaveOutcome::Saved);
  IniFile file;
  ASSERT_EQ(file.LoadFile(ini), IniFile::LoadResult::Read);
  EXPECT_EQ(file.ReadInteger("KVS", "Voices", 0), 128);
  EXPECT_EQ(file.ReadString("Drum", "Channels", "").substr(0, 16), "0010000001000000");
}

}  // namespace
}  // namespace tavik
