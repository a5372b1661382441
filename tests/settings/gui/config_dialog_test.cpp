/*
 * Drives the real settings window with simulated clicks and finds its controls by object name.
 * ShowSettings fills the controls from a TKVS, and the apply and re-run buttons later write to
 * that same object, re-run also calling the restart callback. Defaults change the controls alone,
 * and cancel drops what they hold. The first test fixes layout, texts and tab order, the second
 * the way from clicks to settings.
 */
#include "settings/gui/config_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/gui_shots.h"

namespace tavik {
namespace {

// The settings are declared before the dialog and so destroyed after it; they must outlive it
// because the dialog still writes to them after ShowSettings has returned.
struct ConfigFixture {
  TKVS settings{"unused.ini"};
  int restarts = 0;
  TfrConfig dialog{[this] { ++restarts; }};
  ConfigFixture() {
    settings.SetStartupDefaults();
    settings.LimitAndMigrate();
  }
  // Searches the dialog's children at every depth. A wrong name or type is recorded as a failure,
  // but the test goes on with a null pointer.
  template <class W>
  W* Get(const char* name) {
    W* w = dialog.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Near the left edge: a check box takes clicks on its box and caption only.
  void Click(const char* name) {
    QAbstractButton* b = Get<QAbstractButton>(name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  }
  // The next control the Tab key reaches.
  QWidget* NextTab(const char* name) {
    // Qt's focus chain is a ring of the window's widgets, labels and panels included, so those
    // that do not take the Tab key are stepped over.
    QWidget* w = Get<QWidget>(name)->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    return w;
  }
};

TEST(TfrConfigWindow, ControlsByNameWithTextsAndPlaces) {
  ConfigFixture f;
  f.dialog.ShowSettings(f.settings);
  EXPECT_EQ(f.dialog.windowTitle(), QString::fromUtf8("환경설정"));
  EXPECT_EQ(f.dialog.size(), QSize(393, 276));
  EXPECT_EQ(f.dialog.font().pixelSize(), 12);
  EXPECT_FALSE(f.dialog.isModal());
  struct Case {
    const char* name;
    QRect place;  // width 0: not checked
    const char* text;
  };
  // Positions count from each control's own parent, so moving a control into another container
  // changes the numbers expected here.
  const Case cases[] = {
      {"cbUseASIO", {16, 13, 0, 0}, "JACK 사용"},
      {"cbUse2Port", {198, 13, 0, 0}, "2 포트 사용"},
      {"cbUseFloat", {16, 41, 0, 0}, "부동소숫점 샘플 사용"},
      {"cbUseSinc", {198, 41, 0, 0}, "Sinc 인터폴레이션 사용"},
      {"cbSampleRate", {92, 72, 0, 0}, nullptr},
      {"edPoly", {92, 104, 49, 21}, nullptr},
      {"edLatency", {92, 136, 49, 21}, nullptr},
      {"cbPriority", {94, 168, 0, 0}, nullptr},
      {"edResetDelay", {286, 72, 49, 21}, nullptr},
      {"edDefReverb", {286, 104, 49, 21}, nullptr},
      {"edDrumMap2", {286, 136, 70, 21}, nullptr},
      {"cbLoadingType", {286, 168, 0, 0}, nullptr},
      {"btDefault", {8, 243, 75, 25}, "기본값"},
      {"btReRun", {149, 243, 75, 25}, "재실행"},
      {"btApply", {230, 243, 75, 25}, "확인"},
      {"btCancel", {310, 243, 75, 25}, "취소"},
  };
  for (const Case& c : cases) {
    QWidget* w = f.Get<QWidget>(c.name);
    if (!w) continue;
    EXPECT_EQ(w->pos(), c.place.topLeft()) << c.name;
    if (c.place.width()) {
      EXPECT_EQ(w->size(), c.place.size()) << c.name;
    }
    // Line edits and combo boxes have no caption, so the text is compared for check boxes and push
    // buttons.
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && c.text) {
      EXPECT_EQ(b->text(), QString::fromUtf8(c.text)) << c.name;
    }
    if (!qobject_cast<QPushButton*>(w)) {
      EXPECT_FALSE(w->toolTip().isEmpty()) << c.name;
    }
  }
  EXPECT_EQ(f.Get<QWidget>("Panel1")->geometry(), QRect(8, 32, 377, 201));
  EXPECT_TRUE(f.Get<QLineEdit>("edLatency")->toolTip().contains("JACK"));
  EXPECT_EQ(f.Get<QComboBox>("cbPriority")->itemText(1), QString::fromUtf8("조금 높음"));
  EXPECT_EQ(f.Get<QComboBox>("cbLoadingType")->count(), 3);
  EXPECT_FALSE(f.Get<QComboBox>("cbSampleRate")->isEditable());
  // Tab order runs through the table's order, then the buttons.
  EXPECT_EQ(f.NextTab("cbUseASIO"), f.Get<QWidget>("cbUse2Port"));
  // From the foot of the left column to the head of the right one, not across the row.
  EXPECT_EQ(f.NextTab("cbPriority"), f.Get<QWidget>("edResetDelay"));
  EXPECT_EQ(f.NextTab("cbLoadingType"), f.Get<QWidget>("btDefault"));
  testing::SaveShot(f.dialog, "TfrConfig");
}

TEST(TfrConfigWindow, ClicksReachTheSettings) {
  ConfigFixture f;
  // Float is on before the window opens, so the first click has something to switch off.
  f.settings.KVS.UseFloat = 1;
  f.dialog.ShowSettings(f.settings);
  f.Click("cbUseASIO");
  EXPECT_FALSE(f.Get<QCheckBox>("cbUseFloat")->isChecked());
  f.Click("cbUseFloat");
  EXPECT_FALSE(f.Get<QCheckBox>("cbUseASIO")->isChecked());

  // 5000 is above the 1000 voices allowed and "abc" is no number, so applying gives 1000 and the
  // fallback 40.
  f.Get<QLineEdit>("edPoly")->setText("5000");
  f.Get<QLineEdit>("edDefReverb")->setText("abc");
  f.Click("btApply");
  EXPECT_FALSE(f.dialog.isVisible());
  EXPECT_EQ(f.settings.KVS.Voices, 1000);
  EXPECT_EQ(f.settings.KVS.DefReverb, 40);
  EXPECT_EQ(f.settings.KVS.UseFloat, 1);
  EXPECT_EQ(f.settings.KVS.UseASIO, 0);
  EXPECT_EQ(f.Get<QLineEdit>("edPoly")->text(), "5000");  // limited values are not shown
  EXPECT_EQ(f.restarts, 0);

  // Defaults, then cancel: nothing reaches the settings; reopening shows the stored values.
  f.dialog.ShowSettings(f.settings);
  f.Click("btDefault");
  EXPECT_EQ(f.Get<QLineEdit>("edPoly")->text(), "500");
  f.Click("btCancel");
  EXPECT_EQ(f.settings.KVS.Voices, 1000);
  f.dialog.ShowSettings(f.settings);
  EXPECT_EQ(f.Get<QLineEdit>("edPoly")->text(), "1000");

  // 64 is within range and differs from the stored 1000, which shows that re-run applies the form
  // besides asking for the restart.
  f.Get<QLineEdit>("edPoly")->setText("64");
  f.Click("btReRun");
  EXPECT_EQ(f.settings.KVS.Voices, 64);
  EXPECT_EQ(f.restarts, 1);
  EXPECT_FALSE(f.dialog.isVisible());
}

}  // namespace
}  // namespace tavik
