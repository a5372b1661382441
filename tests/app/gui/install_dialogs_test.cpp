#include "app/gui/install_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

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

// Runs `act` on the modal dialog `run` opens, from the dialog's own event loop. Whatever `act`
// fails to do, the dialog is closed after it (and after 30 s at the latest) with a failure,
// instead of leaving the test waiting for a click that never comes.
void OnModalDialog(const std::function<void()>& run, const std::function<void()>& act) {
  bool acted = false;
  QTimer::singleShot(0, [&] {
    act();
    acted = true;
  });
  QTimer watchdog;
  watchdog.setInterval(100);
  const auto started = std::chrono::steady_clock::now();
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(30);
    if (!acted && !late) return;
    ADD_FAILURE() << "the dialog " << modal->objectName().toStdString()
                  << (acted ? " stayed open after the test acted on it" : " did not react in 30 s");
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  });
  watchdog.start();
  run();
}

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
  OnModalDialog(hooks.runDrumDialog, [&] {
    QCheckBox* box = main.findChild<QCheckBox*>("CheckBox3");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 10));
    for (QPushButton* b : main.findChildren<QPushButton*>("Button1"))
      if (b->isVisible()) b->click();
  });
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
