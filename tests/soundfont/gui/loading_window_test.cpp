/*
 * Runs the loading window against fake fonts and checks what it shows, how it is stopped and what
 * is loaded in the end. TfrLoading::Run returns only when the load is over, so a Watcher has to be
 * set up before it and looks at the window from the event loop that runs meanwhile. What it noted
 * is checked afterwards against the loaded bytes, which stand for the number of presets. An owner
 * that is not visible gets no window, but its fonts are loaded all the same.
 */
#include "soundfont/gui/loading_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "common/gui_shots.h"
#include "soundfont/font_fixture.h"

namespace tavik::test {
namespace {

// Watches the loading window from the event loop it runs: every time events are processed it
// notes what the window shows, and can stop it once the bar has reached a given value.
class Watcher : public QObject {
 public:
  // The filter sits on the application because the window does not exist yet and cannot be watched
  // directly. A timer with interval 0 fires whenever the event loop has dealt with its other
  // events.
  explicit Watcher(QWidget& owner) : owner_(owner) {
    qApp->installEventFilter(this);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }
  ~Watcher() override { qApp->removeEventFilter(this); }

  enum class StopBy { None, Button, CloseBox };
  StopBy stopBy = StopBy::None;
  int stopAt = 0;

  int shown = 0;  // Show events of a loading window
  std::vector<int> values;
  int valueAtStop = -1;
  QString title;
  int maximum = -1;
  bool onTop = false, modal = false;
  QRect bar, button;
  QString buttonText;

 protected:
  bool eventFilter(QObject* o, QEvent* ev) override {
    if (ev->type() == QEvent::Show && qobject_cast<TfrLoading*>(o) != nullptr) ++shown;
    // False passes the event on, so watching changes nothing for the window.
    return false;
  }

 private:
  void Look() {
    auto* w = owner_.findChild<TfrLoading*>();
    // The timer also fires before the window is made and after it is hidden; there is nothing to
    // note then.
    if (w == nullptr || !w->isVisible()) return;
    auto* progress = w->findChild<QProgressBar*>("ProgressBar1");
    auto* stop = w->findChild<QPushButton*>("Button1");
    title = w->windowTitle();
    maximum = progress->maximum();
    onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    modal = w->isModal();
    bar = progress->geometry();
    button = stop->geometry();
    buttonText = stop->text();
    values.push_back(progress->value());
    // A picture for a person to look at (TAVIK_SHOTS_DIR).
    if (!pictured_ && progress->value() > 0) {
      pictured_ = true;
      testing::SaveShot(*w, "TfrLoading");
    }
    // valueAtStop is still -1 until the first stop, so the window is clicked or closed once only,
    // however often the timer fires.
    if (stopBy != StopBy::None && valueAtStop < 0 && progress->value() >= stopAt) {
      valueAtStop = progress->value();
      if (stopBy == StopBy::Button)
        QTest::mouseClick(stop, Qt::LeftButton);
      else
        w->close();
    }
  }
  QWidget& owner_;
  QTimer timer_;
  bool pictured_ = false;
};

class LoadingWindowTest : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    std::map<int, std::string> presets;
    // Five melodic presets and the kit below make six, each of 100 bytes, which is what Loaded
    // divides by.
    for (int p = 0; p < 5; ++p) presets[Key(0, p)] = "P" + std::to_string(p);
    presets[Key(128, 0)] = "Kit";
    ASSERT_TRUE(fonts->LoadFontOrGroup(MakeFont("A.sf2", presets, 100), false));
    synth.TakeCalls();
  }
  int Loaded() { return static_cast<int>(fonts->LoadedSampleBytes() / 100); }
  QWidget owner;
};

TEST_F(LoadingWindowTest, ShowsProgressOverTheOwnerUntilEveryPresetIsLoaded) {
  owner.resize(380, 215);
  owner.show();
  Watcher watch(owner);
  TfrLoading::Run(&owner, *fonts, 6);
  EXPECT_EQ(Loaded(), 6);
  EXPECT_EQ(watch.shown, 1);
  EXPECT_EQ(watch.title.toStdString(), TfrLoading::kLoadingCaption);
  EXPECT_EQ(watch.maximum, 6);
  EXPECT_TRUE(watch.onTop);
  EXPECT_TRUE(watch.modal);
  EXPECT_EQ(watch.bar, QRect(8, 16, 329, 17));
  EXPECT_EQ(watch.button, QRect(125, 40, 94, 25));
  EXPECT_EQ(watch.buttonText, "중지");
  ASSERT_FALSE(watch.values.empty());
  // The bar may show a value more than once, but it must never go back.
  EXPECT_TRUE(std::is_sorted(watch.values.begin(), watch.values.end()));
  EXPECT_EQ(watch.values.back(), 6);  // the bar reaches the end before the window closes
  auto* w = owner.findChild<TfrLoading*>();
  EXPECT_TRUE(w == nullptr || !w->isVisible());
}

TEST_F(LoadingWindowTest, StoppingKeepsWhatWasLoaded) {
  owner.show();
  for (auto by : {Watcher::StopBy::Button, Watcher::StopBy::CloseBox}) {
    SCOPED_TRACE(by == Watcher::StopBy::Button ? "중지" : "close box");
    // The samples loaded by SetUp or by the round before must be gone, or Loaded would count them
    // as well.
    fonts->FreeFonts();
    std::map<int, std::string> presets;
    for (int p = 0; p < 5; ++p) presets[Key(0, p)] = "P" + std::to_string(p);
    ASSERT_TRUE(fonts->LoadFontOrGroup(MakeFont("B.sf2", presets, 100), false));
    Watcher watch(owner);
    watch.stopBy = by;
    watch.stopAt = 2;
    TfrLoading::Run(&owner, *fonts, 5);
    // The timer may look only after the bar has passed 2, so the value seen at the stop is
    // compared and not a fixed 2.
    ASSERT_GE(watch.valueAtStop, 2);
    // The preset being loaded when the stop came is the last one.
    EXPECT_EQ(Loaded(), watch.valueAtStop);
    EXPECT_LT(Loaded(), 5);
  }
}

TEST_F(LoadingWindowTest, HiddenOwnerLoadsEverythingWithoutAWindow) {
  Watcher watch(owner);  // owner never shown: the program sits in the tray
  TfrLoading::Run(&owner, *fonts, 6);
  EXPECT_EQ(Loaded(), 6);
  EXPECT_EQ(watch.shown, 0);
  EXPECT_EQ(owner.findChild<TfrLoading*>(), nullptr);
}

}  // namespace
}  // namespace tavik::test
