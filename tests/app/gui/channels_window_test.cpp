// The channels window fed by a running session's engine: the rows follow what a song does, the
// toggles reach the engine, locks and the window's place go through the settings, and the main
// window reaches it without a control of its own.
#include "app/gui/channels_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/gui/main_window.h"
#include "app/session.h"
#include "audio/recording_synth.h"
#include "common/fake_midi_system.h"
#include "common/quiet_output.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

using testing::FakeMidiSystem;
using testing::QuietOutput;

class ChannelsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    synth.AddFont(dir / "gm.sf2", {{{0, "Piano"}, {5, "E.Piano"}, {32768, "Standard"}}});
  }
  std::string ini() const { return dir / "t.ini"; }

  // kvs: more lines of [KVS]; sections: more sections.
  ChannelsWindow& Start(const std::string& kvs = "", const std::string& sections = "") {
    test::WriteBytes(
        ini(), "[KVS]\r\nVersion=1.6.9\r\nSoundFont=" + (dir / "gm.sf2") + "\r\n" + kvs + sections);
    StartupEnvironment env;
    env.Args = {"--ini=" + ini()};
    env.ExecutableDir = dir.path();
    env.CurrentDir = dir.path();
    env.SetNice = [](int) {};
    session = std::make_unique<Session>(synth, audio, midi, nullptr);
    EXPECT_TRUE(session->Create(env));
    session->fonts().unmuteDelayMs = 0;
    main = std::make_unique<TfrMain>(*session, "/usr/bin/tavik");
    main->WmInit();
    main->ShowChannels();
    return *main->channelsWindow();
  }
  // MIDI as a port delivers it, on the engine's owner thread.
  void Play(std::initializer_list<std::uint32_t> messages, int port = 0) {
    for (std::uint32_t m : messages)
      OnEngine(session->engine(),
               [&] { MidiInputCallback(session->engine(), kMimData, port, m, nullptr); });
  }
  static std::uint32_t Msg(int status, int d1, int d2 = 0) {
    return static_cast<std::uint32_t>(status | d1 << 8 | d2 << 16);
  }
  QString Cell(int ch, int column) {
    return main->channelsWindow()->table()->item(ch, column)->text();
  }
  template <class F>
  auto Read(F f) {
    decltype(f()) v{};
    OnEngine(session->engine(), [&] { v = f(); });
    return v;
  }
  void TearDown() override {
    main.reset();
    session.reset();
  }

  test::TempDir dir;
  RecordingSynth synth;
  QuietOutput audio;
  FakeMidiSystem midi;
  std::unique_ptr<Session> session;
  std::unique_ptr<TfrMain> main;
};

constexpr int kPreset = 4, kRule = 5;

TEST_F(ChannelsWindowTest, RowsFollowASongsProgramChangesAndTheRuleSaysTheFallback) {
  ChannelsWindow& w = Start();
  ASSERT_TRUE(w.isVisible());
  EXPECT_TRUE(w.timer()->isActive());
  EXPECT_EQ(w.timer()->interval(), ChannelsWindow::kRefreshMs);
  EXPECT_FALSE(w.table()->isRowHidden(15));
  EXPECT_TRUE(w.table()->isRowHidden(16));  // one port: 16 rows

  // The song: program 5 on channel 1, bank 8 (which the font lacks) on channel 2, kit 25 (also
  // missing) on channel 10, a held note with sustain and a pan on channel 1.
  Play({Msg(0xC0, 5), Msg(0xB1, 0, 8), Msg(0xC1, 0), Msg(0xC9, 25), Msg(0x90, 60, 100),
        Msg(0xB0, 64, 127), Msg(0xB0, 10, 30)});
  // The window's own timer brings the rows up to date.
  QTRY_COMPARE_WITH_TIMEOUT(Cell(0, kPreset), QString("gm.sf2 0:5 E.Piano"), 5000);
  EXPECT_EQ(Cell(0, kRule), QString::fromUtf8("정확한 프리셋"));
  EXPECT_EQ(Cell(0, 11), "1");                     // held notes
  EXPECT_EQ(Cell(0, 9), QString::fromUtf8("켬"));  // sustain
  EXPECT_EQ(Cell(0, 8), "L34");                    // pan
  EXPECT_EQ(Cell(1, 3), "8:0:0");                  // as received
  EXPECT_EQ(Cell(1, kPreset), "gm.sf2 0:0 Piano");
  EXPECT_EQ(Cell(1, kRule), QString::fromUtf8("뱅크 0으로 대체 (요청한 뱅크 8)"));
  EXPECT_EQ(Cell(9, kPreset), "gm.sf2 128:0 Standard");
  EXPECT_EQ(Cell(9, kRule),
            QString::fromUtf8("표준 킷으로 대체 (요청한 킷 25); 드럼 맵으로 드럼 파트"));

  // The next program change of the song moves channel 1 back to the piano.
  Play({Msg(0xC0, 0)});
  QTRY_COMPARE_WITH_TIMEOUT(Cell(0, kPreset), QString("gm.sf2 0:0 Piano"), 5000);

  // Hidden, the window reads nothing: a change waits until it is shown again.
  w.hide();
  EXPECT_FALSE(w.timer()->isActive());
  Play({Msg(0xC0, 5)});
  QTest::qWait(3 * ChannelsWindow::kRefreshMs);
  EXPECT_EQ(Cell(0, kPreset), "gm.sf2 0:0 Piano");
  main->ShowChannels();
  EXPECT_EQ(Cell(0, kPreset), "gm.sf2 0:5 E.Piano");
}

TEST_F(ChannelsWindowTest, TogglesReachTheEngineAndTheRowsShowIt) {
  ChannelsWindow& w = Start("Use2Port=1\r\n");
  EXPECT_FALSE(w.table()->isRowHidden(31));  // two ports: 32 rows
  Engine& e = session->engine();

  // Lock channel 1 on program 5: the song's program change no longer reaches it.
  Play({Msg(0xC0, 5)});
  w.lockBox(0)->click();
  EXPECT_TRUE(Read([&] { return e.Locked[0]; }));
  Play({Msg(0xC0, 0)});
  w.Refresh();
  EXPECT_EQ(Cell(0, kPreset), "gm.sf2 0:5 E.Piano");
  EXPECT_EQ(Cell(0, 3), "0:0:0");  // what the song asked for is still shown
  EXPECT_TRUE(Cell(0, kRule).startsWith(QString::fromUtf8("잠김: ")));

  // Mute channel 2 of port 2; solo channels 3 and 4: the engine gates them, the rows dim.
  synth.TakeEvents();
  w.muteBox(17)->click();
  w.soloBox(2)->click();
  w.soloBox(3)->click();
  EXPECT_TRUE(Read([&] { return e.Muted[17] && e.Soloed[2] && e.Soloed[3]; }));
  bool gatedMute = false;
  for (const RecordedEvent& ev : synth.TakeEvents())
    gatedMute |= ev.channel == 17 && ev.event == kEventGate && ev.param == 0;
  EXPECT_TRUE(gatedMute);
  const auto dimmed = [&](int ch) {
    return w.table()->item(ch, 0)->foreground() !=
           w.palette().brush(QPalette::Active, QPalette::Text);
  };
  EXPECT_TRUE(dimmed(0));
  EXPECT_FALSE(dimmed(2));
  EXPECT_FALSE(dimmed(3));
  EXPECT_TRUE(dimmed(17));

  // Unchecked again, the engine follows.
  w.soloBox(2)->click();
  w.soloBox(3)->click();
  w.muteBox(17)->click();
  w.lockBox(0)->click();
  EXPECT_FALSE(Read([&] { return e.Locked[0] || e.Muted[17] || e.Soloed[2] || e.Soloed[3]; }));
  EXPECT_FALSE(dimmed(0));
  // A change made elsewhere (the engine) shows on the toggle without running it back.
  OnEngine(e, [&] { SetChannelMute(e, 5, true); });
  w.Refresh();
  EXPECT_TRUE(w.muteBox(5)->isChecked());
}

TEST_F(ChannelsWindowTest, LocksAndThePlaceComeFromTheSettingsAndGoBack) {
  ChannelsWindow& w = Start(
      "",
      "[Channels]\r\nKeep=me\r\nLocks=2:0:5,10:0:0,11:128:0\r\nWindowLeft=30\r\nWindowTop=40\r\n"
      "WindowWidth=640\r\nWindowHeight=300\r\n");
  EXPECT_EQ(w.size(), QSize(640, 300));
  EXPECT_TRUE(w.lockBox(1)->isChecked());
  EXPECT_EQ(Cell(1, kPreset), "gm.sf2 0:5 E.Piano");
  EXPECT_EQ(session->LockedChannelsText(), "1-2 0:5, 1-10 0:0, 1-11 128:0");
  Play({Msg(0xC1, 0)});  // ignored: locked
  w.Refresh();
  EXPECT_EQ(Cell(1, kPreset), "gm.sf2 0:5 E.Piano");
  // A lock holds the kind too: a kit on a channel the drum map makes melodic, a melodic
  // program on the map's drum channel.
  EXPECT_TRUE(Read([&] { return session->engine().DrumChannel[10]; }));
  EXPECT_FALSE(Read([&] { return session->engine().DrumChannel[9]; }));
  EXPECT_EQ(Cell(10, kPreset), "gm.sf2 128:0 Standard");

  // Channel 2 unlocked; channel 16 locked on bank 8 (kept as asked, though the font lacks it).
  w.lockBox(1)->click();
  Play({Msg(0xBF, 0, 8), Msg(0xCF, 0)});
  w.lockBox(15)->click();
  w.resize(700, 320);
  ASSERT_EQ(session->Close(), SaveOutcome::Saved);
  const std::string saved = test::ReadBytes(ini());
  EXPECT_NE(saved.find("[Channels]\r\nKeep=me\r\nLocks=10:0:0,11:128:0,16:8:0\r\n"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("WindowWidth=700\r\nWindowHeight=320\r\n"), std::string::npos) << saved;
}

TEST_F(ChannelsWindowTest, ReachedByF4TheContextMenuAndTheTrayMenu) {
  Start();
  main->channelsWindow()->hide();
  auto* action = main->findChild<QAction*>("channelsAction");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F4));
  EXPECT_TRUE(main->actions().contains(action));  // the window's context menu
  EXPECT_EQ(main->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_NE(main->trayIcon()->contextMenu(), nullptr);
  EXPECT_TRUE(main->trayIcon()->contextMenu()->actions().contains(action));
  main->show();
  QApplication::setActiveWindow(main.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  QTest::keyClick(main.get(), Qt::Key_F4);
  EXPECT_TRUE(main->channelsWindow()->isVisible());
}

}  // namespace
}  // namespace tavik
