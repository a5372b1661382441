#include "app/gui/effect_pages.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "app/effect_pages_model.h"
#include "app/effects.h"
#include "audio/dsp.h"
#include "common/engine_harness.h"
#include "common/temp_dir.h"
#include "settings/kvs.h"

namespace tavik {
namespace {

class EffectPagesTest : public ::testing::Test {
 protected:
  EffectPagesTest() : h(15) {
    fx.ApplyPendingEffects();  // the drum channels' first adjustments, as the first tick sends
    h.Take();
  }
  template <typename W = QWidget>
  W* Find(const char* name) {
    W* w = pages.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString Text(const char* label) { return Find<QLabel>(label)->text(); }
  std::vector<std::string> CallsStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : h.synth.TakeCalls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  EngineHarness h;
  EffectUnit fx{h.e};
  EffectPages pages{fx};
};

TEST_F(EffectPagesTest, EveryControlByNameInItsPlace) {
  pages.show();
  ASSERT_EQ(pages.objectName(), "pcEffect");
  ASSERT_EQ(pages.count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pages.tabText(i), QString::fromUtf8(EffectPageList[i].caption));
    EXPECT_EQ(pages.widget(i)->objectName(), EffectPageList[i].name);
    // White sheets.
    EXPECT_EQ(QColor(pages.widget(i)->grab().toImage().pixel(1, 1)), QColor(Qt::white));
  }
  for (const EffectPageControl& c : EffectPageControls()) {
    SCOPED_TRACE(c.name);
    pages.setCurrentIndex(c.page);
    QWidget* w = Find(c.name.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), pages.widget(c.page));
    EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.w, c.h));
    // Inside the page as the page control really lays it out.
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
        << "page " << w->parentWidget()->width() << "x" << w->parentWidget()->height();
  }
  EXPECT_EQ(Find<QCheckBox>("cbUseDelaySysEx")->text(), "딜레이 SysEx를 인식합니다.");
  EXPECT_EQ(Text("Label26"), "프리셋");
  EXPECT_EQ(Find<QComboBox>("cbReverb")->count(), 19);
  EXPECT_EQ(Find<QComboBox>("cbChorus")->count(), 21);
  EXPECT_EQ(Find<QComboBox>("cbDType")->currentText(), "중앙");
  EXPECT_EQ(Text("Label19"), "2000");
  EXPECT_EQ(Text("lbTreble"), "8 dB");
}

TEST_F(EffectPagesTest, SliderMovesReachTheUnitAndTheTickSendsTheLastOnce) {
  QSlider* level = Find<QSlider>("TrackBar1");
  level->triggerAction(QAbstractSlider::SliderPageStepAdd);  // 110
  level->triggerAction(QAbstractSlider::SliderPageStepAdd);  // 120
  QTest::keyClick(level, Qt::Key_Right);                     // 121
  EXPECT_EQ(fx.Controls.trackBars[kFxReverbLevel], 121);
  EXPECT_EQ(Text("Label15"), "121");
  EXPECT_TRUE(h.e.EffectsDirty);
  EXPECT_TRUE(h.Take().empty());  // nothing before the tick
  fx.ApplyPendingEffects();
  EXPECT_EQ(h.Take(), (Events{{0, kEventReverbLevel, 121}}));

  // Option and boost sliders run their handlers at once.
  Find<QCheckBox>("cbUseBoost")->click();
  EXPECT_TRUE(Find("tbBass")->isEnabled());
  Find<QSlider>("tbBass")->setValue(11);
  EXPECT_EQ(fx.Controls.bass, 11);
  EXPECT_EQ(Text("lbBass"), "11 dB");
}

TEST_F(EffectPagesTest, PresetChoiceMovesTheSlidersAndSendsNothingTwice) {
  // What the synthesizer reports after the macro: level, time, delay, high cut, low cut.
  const int reported[5] = {64, 9000, 12, 33, 4000};
  for (int k = 0; k < 5; ++k)
    h.synth.SetEventValue(0, EffectEventTable[k], static_cast<std::uint32_t>(reported[k]));
  QComboBox* reverb = Find<QComboBox>("cbReverb");
  QTest::keyClick(reverb, Qt::Key_End);  // the user picks "XG Basement"
  EXPECT_EQ(reverb->currentIndex(), 18);
  EXPECT_EQ(h.Take(), (Events{{0, kEventReverbMacro, 0x1300}}));
  const char* labels[5] = {"Label15", "Label16", "Label17", "Label18", "Label19"};
  for (int k = 0; k < 5; ++k) {
    const int shown = k == 1 ? 6000 : reported[k];  // limited to the track bar's range
    EXPECT_EQ(Find<QSlider>(("TrackBar" + std::to_string(k + 1)).c_str())->value(), shown);
    EXPECT_EQ(Text(labels[k]), QString::number(shown));
  }
  fx.ApplyPendingEffects();
  EXPECT_TRUE(h.Take().empty());

  // "Off" delay: every channel's delay removed once, the type and track bars follow the preset.
  h.synth.TakeCalls();
  QComboBox* delay = Find<QComboBox>("cbDelay");
  QTest::keyClick(delay, Qt::Key_Down);
  EXPECT_EQ(delay->currentIndex(), 1);
  EXPECT_EQ(Find<QComboBox>("cbDType")->currentText(), "사용안함");
  EXPECT_EQ(Find<QSlider>("TrackBar12")->value(), 0);
  EXPECT_EQ(Find<QSlider>("TrackBar13")->value(), 10);
  EXPECT_EQ(Text("Label38"), "10");
  fx.ApplyPendingEffects();
  EXPECT_EQ(h.e.Dsp.DelayTimeMs, 10);
  EXPECT_EQ(h.e.Dsp.DelayType, 0);
  EXPECT_TRUE(h.Take().empty());
}

TEST_F(EffectPagesTest, ModelChangesAreShownWithoutRunningHandlers) {
  // Delay SysEx news only count while the box is checked.
  fx.DelayNotification(kNotifyDelayTime, 500);
  EXPECT_EQ(Find<QSlider>("TrackBar13")->value(), 340);
  Find<QCheckBox>("cbUseDelaySysEx")->click();
  ASSERT_TRUE(fx.Controls.useDelaySysEx);

  h.e.EffectsDirty = false;
  fx.DelayNotification(kNotifyDelayTime, 500);
  fx.DelayNotification(kNotifyDelayLevel, 150);
  pages.SyncFromModel();  // as the main window does after the news; a second showing is harmless
  EXPECT_EQ(Find<QSlider>("TrackBar13")->value(), 500);
  EXPECT_EQ(Text("Label38"), "500");
  EXPECT_EQ(Find<QSlider>("TrackBar12")->value(), 150);
  EXPECT_EQ(Text("Label37"), "150");
  EXPECT_TRUE(h.Take().empty());
  EXPECT_TRUE(h.synth.TakeCalls().empty());
  EXPECT_TRUE(h.e.EffectsDirty);
  fx.ApplyPendingEffects();
  EXPECT_EQ(h.e.Dsp.DelayTimeMs, 500);

  // A reset's macro -2 selects "Default".
  fx.DelayNotification(kNotifyDelayMacro, -2);
  EXPECT_EQ(Find<QComboBox>("cbDelay")->currentIndex(), 0);
  EXPECT_EQ(Find<QSlider>("TrackBar13")->value(), 340);

  // Start-up values: the unit already ran the handlers; showing them must not run them again.
  TKVS settings("unused.ini");
  settings.Boost.Use = 1;
  settings.Boost.Bass = 6;
  settings.DXReverb.Use = 1;
  settings.DXReverb.Level = 12;
  fx.ApplyOutputSettings(settings);
  h.synth.TakeCalls();
  pages.SyncFromModel();
  EXPECT_TRUE(h.synth.TakeCalls().empty());
  EXPECT_TRUE(Find<QCheckBox>("cbUseBoost")->isChecked());
  EXPECT_EQ(Find<QSlider>("tbBass")->value(), 6);
  EXPECT_EQ(Text("lbBass"), "6 dB");
  EXPECT_TRUE(Find("tbDXReverb")->isEnabled());
  EXPECT_EQ(Text("Label43"), "12");
  EXPECT_FALSE(Find("tbVelocityRate")->isEnabled());
}

TEST_F(EffectPagesTest, LabelDoubleClicksSetTheirValueUnlessDisabled) {
  QTest::mouseDClick(Find("Label8"), Qt::LeftButton);  // "Low cutoff"
  EXPECT_EQ(fx.Controls.trackBars[kFxReverbLowCut], 5600);
  EXPECT_EQ(Text("Label19"), "5600");
  QTest::mouseDClick(Find("Label38"), Qt::LeftButton);  // a value label does the same
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayTime], 340);

  Find<QSlider>("TrackBar13")->setValue(700);
  QTest::mouseDClick(Find("Label38"), Qt::LeftButton);
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayTime], 340);

  // The boost rows are disabled until the box is checked.
  QTest::mouseDClick(Find("Label47"), Qt::LeftButton);
  EXPECT_EQ(fx.Controls.bass, kBassDefault);
  Find<QCheckBox>("cbUseBoost")->click();
  Find<QSlider>("tbBass")->setValue(12);
  QTest::mouseDClick(Find("Label47"), Qt::LeftButton);
  EXPECT_EQ(fx.Controls.bass, 4);
}

TEST_F(EffectPagesTest, EveryPageShowsTheTickMarksOfItsTrackBars) {
  for (int page = 0; page < pages.count(); ++page) {
    pages.setCurrentIndex(page);
    for (int k = 0; k < kEffectTrackBarCount; ++k) {
      auto* bar = Find<QSlider>(("TrackBar" + std::to_string(k + 1)).c_str());
      const std::vector<int> ticks = EffectUnit::EffectTicks(k);
      EXPECT_EQ(bar->tickPosition(), QSlider::TicksBelow);
      EXPECT_EQ(bar->minimum(), ticks.front());
      EXPECT_EQ(bar->tickInterval(), ticks[1] - ticks[0]);
    }
  }
}

// Pictures of the five pages: each page paints a picture of its own (a page left blank, or
// showing another page's controls, is a fault). They are kept in TAVIK_SHOTS_DIR when it names a
// folder, for a person to look at.
TEST_F(EffectPagesTest, Pictures) {
  const test::TempDir temp;
  QString dir = qEnvironmentVariable("TAVIK_SHOTS_DIR");
  if (dir.isEmpty()) dir = QString::fromStdString(temp.path());
  QFont::insertSubstitutions(QStringLiteral("굴림"), {QStringLiteral("NanumGothic")});
  QDir().mkpath(dir);
  Find<QCheckBox>("cbUseBoost")->click();
  pages.setFont(pages.font());
  pages.show();
  std::vector<QImage> seen;
  for (int page = 0; page < pages.count(); ++page) {
    SCOPED_TRACE(EffectPageList[page].name);
    pages.setCurrentIndex(page);
    const QString file = dir + "/effect_" + EffectPageList[page].name + ".png";
    QCoreApplication::processEvents();
    ASSERT_TRUE(pages.grab().save(file)) << file.toStdString();
    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << file.toStdString();
    EXPECT_EQ(image.size(), pages.size());
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
      for (int x = 0; x < image.width() && !painted; ++x)
        painted = image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_TRUE(painted) << "the picture is one colour";
    for (std::size_t other = 0; other < seen.size(); ++other)
      EXPECT_NE(image, seen[other]) << "the same picture as page " << other;
    seen.push_back(image);
  }
}

}  // namespace
}  // namespace tavik
