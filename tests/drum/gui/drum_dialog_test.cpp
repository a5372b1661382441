#include "drum/gui/drum_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include "app/effects.h"
#include "common/engine_harness.h"
#include "common/gui_shots.h"

namespace tavik {
namespace {

struct DrumWindow {
  EngineHarness h;
  TKVS settings{"unused.ini"};
  int level = 100;
  TfrDrum dialog;

  explicit DrumWindow(bool twoPorts)
      : h(twoPorts ? 31 : 15), dialog(h.e, Init(settings), level, twoPorts) {
    SetDrumMapString(h.e, settings.Drum.Channels);
  }
  static TKVS& Init(TKVS& s) {
    s.SetStartupDefaults();
    s.LimitAndMigrate();
    return s;
  }
  template <class W>
  W* Get(const char* name) {
    W* w = dialog.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QCheckBox* Box(int ch) { return Get<QCheckBox>(qPrintable(QString("CheckBox%1").arg(ch + 1))); }
  void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, 10)); }
};

TEST(TfrDrumWindow, ControlsAndTwoPortGrowth) {
  DrumWindow one(false), two(true);
  EXPECT_EQ(one.dialog.windowTitle(), QString::fromUtf8("드럼 채널 설정"));
  EXPECT_EQ(one.dialog.font().pixelSize(), 12);
  EXPECT_EQ(one.Get<QGroupBox>("GroupBox1")->title(), QString::fromUtf8("드럼 채널 선택"));
  EXPECT_EQ(two.Get<QGroupBox>("GroupBox1")->title(), QString::fromUtf8("드럼 채널 선택(1)"));
  EXPECT_EQ(two.Get<QGroupBox>("GroupBox3")->title(), QString::fromUtf8("드럼 채널 선택(2)"));
  EXPECT_EQ(one.Get<QGroupBox>("GroupBox2")->title(), QString::fromUtf8("드럼 음색 설정"));
  EXPECT_TRUE(one.Get<QGroupBox>("GroupBox3")->isHidden());
  EXPECT_FALSE(two.Get<QGroupBox>("GroupBox3")->isHidden());

  // Two ports: the window, the tone group and the buttons move by the second group + 8.
  const int grow = two.Get<QGroupBox>("GroupBox3")->height() + 8;
  EXPECT_EQ(two.dialog.height(), one.dialog.height() + grow);
  EXPECT_EQ(two.dialog.width(), one.dialog.width());
  for (const char* name : {"GroupBox2", "Button1", "Button2", "Button3"})
    EXPECT_EQ(two.Get<QWidget>(name)->y(), one.Get<QWidget>(name)->y() + grow) << name;
  EXPECT_EQ(two.Get<QGroupBox>("GroupBox3")->y(),
            two.Get<QGroupBox>("GroupBox1")->y() + two.Get<QGroupBox>("GroupBox1")->height() + 8);

  struct Case {
    const char* name;
    const char* text;
  };
  const Case texts[] = {{"Button1", "확인"}, {"Button2", "취소"},  {"Button3", "기본값"},
                        {"CheckBox1", "1"},  {"CheckBox16", "16"}, {"CheckBox17", "1"},
                        {"CheckBox32", "16"}};
  for (const Case& c : texts)
    EXPECT_EQ(two.Get<QAbstractButton>(c.name)->text(), QString::fromUtf8(c.text)) << c.name;
  EXPECT_FALSE(one.Get<QPushButton>("Button3")->toolTip().isEmpty());
  struct Track {
    const char* name;
    int min, max;
  };
  const Track tracks[] = {{"tbReverb", 0, 127},
                          {"tbChorus", 0, 127},
                          {"tbCutOff", 0, 64},
                          {"tbReson", 64, 127},
                          {"tbLevel", 0, 200}};
  for (const Track& t : tracks) {
    auto* s = one.Get<QSlider>(t.name);
    EXPECT_EQ(s->minimum(), t.min) << t.name;
    EXPECT_EQ(s->maximum(), t.max) << t.name;
  }
  EXPECT_TRUE(one.Get<QSlider>("tbLevel")->isHidden());
  one.dialog.show();
  one.dialog.Form().Begin();
  testing::SaveShot(one.dialog, "TfrDrum");
  two.dialog.show();
  testing::SaveShot(two.dialog, "TfrDrum_two_ports");
}

TEST(TfrDrumWindow, GrayedBoxClicksToCheckedNeverBack) {
  DrumWindow w(false);
  w.h.e.DrumChannel[3] = true;  // a drum part set by a MIDI message
  w.dialog.Form().Begin();
  QTimer::singleShot(0, [&] {
    QCheckBox* b = w.Box(3);
    EXPECT_EQ(b->checkState(), Qt::PartiallyChecked);
    w.Click(b);
    EXPECT_EQ(b->checkState(), Qt::Checked);
    w.Click(b);
    EXPECT_EQ(b->checkState(), Qt::Unchecked);
    EXPECT_FALSE(w.h.e.DrumChannel[3]);  // applied while the dialog is open
    w.Click(b);
    EXPECT_EQ(b->checkState(), Qt::Checked);
    w.Click(w.Get<QPushButton>("Button1"));
  });
  // Run computes the working map again: channel 3 is still grayed when it opens.
  EXPECT_EQ(w.dialog.Run(), QDialog::Accepted);
  EXPECT_EQ(w.settings.Drum.Channels.substr(0, 16), "0001000001000000");
}

TEST(TfrDrumWindow, OkReachesSynthAndSettingsEscapeCancels) {
  DrumWindow w(true);
  EffectUnit effects(w.h.e);
  QTimer::singleShot(0, [&] {
    w.Click(w.Box(20));
    w.Get<QSlider>("tbReverb")->setValue(50);
    EXPECT_EQ(w.Get<QLabel>("Label4")->text(), "50");
    w.Get<QSlider>("tbCutOff")->setValue(10);
    EXPECT_EQ(w.Get<QLabel>("Label8")->text(), "-54");
    auto* fallback = w.Get<QCheckBox>("cbDrumNoteFallback");
    EXPECT_TRUE(fallback->isChecked());  // the stored default
    w.Click(fallback);
    w.Click(w.Get<QPushButton>("Button1"));
  });
  EXPECT_EQ(w.dialog.Run(), QDialog::Accepted);
  EXPECT_EQ(w.settings.Drum.DrumNoteFallback, 0);
  EXPECT_EQ(w.settings.Drum.Channels, "00000000010000000000100001000000");
  EXPECT_EQ(w.settings.Drum.Reverb, 50);
  EXPECT_EQ(w.settings.Drum.CutOff, 10);
  Events ev = w.h.Take();
  EXPECT_NE(std::find(ev.begin(), ev.end(), RecordedEvent{20, kEventDrums, 1}), ev.end());
  // The main timer's tick sends the new adjustments to the drum channels.
  EXPECT_TRUE(w.h.e.EffectsDirty);
  effects.ApplyPendingEffects();
  ev = w.h.Take();
  EXPECT_NE(std::find_if(
                ev.begin(), ev.end(),
                [](const RecordedEvent& e) { return e.channel == 20 && e.event == kEventCutoff; }),
            ev.end());

  QTimer::singleShot(0, [&] {
    w.Click(w.Box(20));
    w.Click(w.Get<QPushButton>("Button3"));  // defaults: channels 10 and 26 only
    EXPECT_EQ(w.Box(25)->checkState(), Qt::Checked);
    EXPECT_EQ(w.Get<QLabel>("Label10")->text(), "0");
    EXPECT_TRUE(w.Get<QCheckBox>("cbDrumNoteFallback")->isChecked());
    QTest::keyClick(&w.dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(w.dialog.Run(), QDialog::Rejected);
  EXPECT_TRUE(w.h.e.DrumChannel[20]);
  EXPECT_EQ(w.h.e.DrumReverbAdd, 50);
  EXPECT_EQ(w.h.e.DrumCutoff, 10);
  EXPECT_EQ(w.Get<QSlider>("tbCutOff")->value(), 10);
  EXPECT_FALSE(w.Get<QCheckBox>("cbDrumNoteFallback")->isChecked());  // Escape took it back
  EXPECT_EQ(GetDrumMapString(w.h.e), w.settings.Drum.Channels);
}

// A caption leads to its own track bar: a click gives it the focus, a double click puts the
// row's tag value on it (clamped into its range) and shows it in the value label.
TEST(TfrDrumWindow, CaptionsFocusAndResetTheirTrackBar) {
  DrumWindow w(false);
  w.dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.dialog));
  struct Case {
    const char* caption;
    const char* bar;
    const char* valueLabel;
    int moved, tag;
    const char* text;
  };
  const Case cases[] = {{"Label3", "tbReverb", "Label4", 90, 0, "0"},
                        {"Label7", "tbCutOff", "Label8", 10, 64, "0"},
                        {"Label9", "tbReson", "Label10", 120, 64, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto* bar = w.Get<QSlider>(c.bar);
    bar->setValue(c.moved);
    w.Get<QPushButton>("Button1")->setFocus();
    auto* caption = w.Get<QLabel>(c.caption);
    QTest::mouseClick(caption, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(bar->hasFocus());
    QTest::mouseDClick(caption, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(bar->value(), c.tag);
    EXPECT_EQ(w.Get<QLabel>(c.valueLabel)->text(), c.text);
  }
}

// The marks sit at i * Max / 8 (i = 1..7) of each track bar's own Max, only where that lies in
// its range: the resonance bar (64-127) has three, none at its ends; the cutoff bar (0-64) seven.
TEST(TfrDrumWindow, TickMarksAtEighthsOfTheMaximum) {
  DrumWindow w(false);
  w.dialog.show();
  struct Case {
    const char* name;
    std::vector<int> marks;
  };
  const Case cases[] = {{"tbReson", {79, 95, 111}},
                        {"tbCutOff", {8, 16, 24, 32, 40, 48, 56}},
                        {"tbReverb", {15, 31, 47, 63, 79, 95, 111}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* s = w.Get<QSlider>(c.name);
    s->setValue(s->minimum());  // the handle out of the way of the marks
    const QImage img = s->grab().toImage();
    // Columns with a mark: darker than the background (column 0) in the band below the groove.
    std::vector<int> columns;
    for (int x = 1; x < img.width(); ++x)
      for (int y = img.height() * 3 / 4; y < img.height(); ++y)
        if (qGray(img.pixel(x, y)) < qGray(img.pixel(0, y)) - 24) {
          columns.push_back(x);
          break;
        }
    QStyleOptionSlider opt;
    opt.initFrom(s);
    const int length = s->style()->pixelMetric(QStyle::PM_SliderLength, &opt, s);
    std::vector<int> expected;
    for (int v : c.marks)
      expected.push_back(
          QStyle::sliderPositionFromValue(s->minimum(), s->maximum(), v, s->width() - length) +
          length / 2);
    EXPECT_EQ(columns, expected);
  }
  testing::SaveShot(w.dialog, "TfrDrum_marks");
}

}  // namespace
}  // namespace tavik
