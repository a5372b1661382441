// A second start with the main window's settings file: the window answers on its socket, comes
// forward and loads the font file the start named, as a dropped file; never before its deferred
// start-up, and never once its close began.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QPushButton>
#include <future>
#include <map>
#include <thread>

#include "app/gui/main_window.h"
#include "app/session.h"
#include "app/single_instance.h"
#include "audio/recording_synth.h"
#include "common/fake_midi_system.h"
#include "common/quiet_output.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

using namespace std::chrono_literals;

class SecondStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    synth.AddFont(dir / "gm.sf2", {{{0, "Piano"}}});
    synth.AddFont(dir / "other.sf2", {{{0, "Organ"}}});
    test::WriteBytes(ini, "[KVS]\r\nVersion=1.6.9\r\nSoundFont=" + (dir / "gm.sf2") + "\r\n");
    ::mkdir(runtime.c_str(), 0700);
    first = ClaimInstance(ini, true, {}, env);
    ASSERT_TRUE(first.instance);
    StartupEnvironment start;
    start.Args = {"--ini=" + ini};
    start.ExecutableDir = start.CurrentDir = dir.path();
    start.SetNice = [](int) {};
    start.Env = env;
    session = std::make_unique<Session>(synth, audio, midi, nullptr);
    ASSERT_TRUE(session->Create(start));
    session->fonts().unmuteDelayMs = 0;
    session->instance = first.instance.get();
    window = std::make_unique<TfrMain>(*session, "/usr/bin/tavik");
    window->messages.show = [](QWidget*, QMessageBox::Icon, const QString&, const QString&,
                               QMessageBox::StandardButtons) { return QMessageBox::Ok; };
    window->SetTrayAvailable(true);
  }
  void TearDown() override {
    window.reset();
    session.reset();
    qunsetenv("XDG_ACTIVATION_TOKEN");
  }

  // Starts a second Tavik's claim and runs the event loop until it ends (bounded).
  InstanceClaim SecondStart(const InstanceRequest& request, std::chrono::milliseconds wait = 10s) {
    auto result = std::async(std::launch::async,
                             [=, this] { return ClaimInstance(ini, true, request, env, wait); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (result.wait_for(5ms) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents();
    return result.get();
  }
  void RunEventsFor(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(5ms);
    }
  }

  test::TempDir dir;
  const std::string ini = dir / "t.ini";
  const std::string runtime = dir / "run";
  EnvLookup env = [this](const char* name) -> const char* {
    return std::string(name) == "XDG_RUNTIME_DIR" ? runtime.c_str() : nullptr;
  };
  InstanceClaim first;
  RecordingSynth synth;
  testing::QuietOutput audio;
  testing::FakeMidiSystem midi;
  std::unique_ptr<Session> session;
  std::unique_ptr<TfrMain> window;
};

TEST_F(SecondStartTest, TheHiddenWindowComesForwardAndLoadsTheFont) {
  window->WmInit();
  session->state().StartHidden = true;
  window->ShowAtStart();
  ASSERT_FALSE(window->isVisible());

  const InstanceClaim second = SecondStart({true, "token-42", dir / "other.sf2"});
  EXPECT_FALSE(second.run);
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.message, "");
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
  // Qt hands the token to the Wayland compositor when the window is activated.
  EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), "token-42");
  EXPECT_EQ(session->fonts().CurrentFontFile, dir / "other.sf2");
  EXPECT_EQ(window->findChild<QPushButton*>("btSoundFont")->text(), "other.sf2");
}

TEST_F(SecondStartTest, ARequestBeforeTheStartUpWaitsForIt) {
  // The socket is answered before the deferred start-up has run (no event is processed here):
  // the start ends at once, its font is loaded only once the synthesizer is there, after the
  // settings' own.
  auto result = std::async(std::launch::async, [this] {
    return ClaimInstance(ini, true, {false, "", dir / "other.sf2"}, env);
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (result.wait_for(5ms) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline)
    window->WmSecondStart();
  EXPECT_EQ(result.get().exitStatus, 0);
  EXPECT_NE(session->fonts().CurrentFontFile, dir / "other.sf2");
  window->WmInit();
  EXPECT_EQ(session->fonts().CurrentFontFile, dir / "gm.sf2");
  RunEventsFor(600ms);
  EXPECT_EQ(session->fonts().CurrentFontFile, dir / "other.sf2");
}

TEST_F(SecondStartTest, AClosedWindowTakesNoRequest) {
  window->WmInit();
  window->show();
  window->close();
  ASSERT_TRUE(window->shutDown());
  // Answered "closing": the start waits for the lock, which this run still holds.
  const InstanceClaim second = SecondStart({true, "", dir / "other.sf2"}, 400ms);
  EXPECT_FALSE(second.run);
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_FALSE(window->isVisible());
  RunEventsFor(300ms);
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace tavik
