/*
 * Drives the two device dialogs as real widgets: controls are found by object name, rows are set
 * and buttons clicked, then the result is read. The first test fixes texts, sizes and row
 * selection, the second the refusal of a duplicate choice. The last runs RunDeviceDialog over a
 * fake MIDI system, with the answering clicks queued beforehand because the call blocks until the
 * dialog closes.
 */
#include "midi/gui/input_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "common/engine_harness.h"
#include "common/fake_midi_system.h"
#include "common/gui_shots.h"
#include "midi/input_ports.h"

namespace tavik {
namespace {

template <class W>
W* Child(QWidget& parent, const char* name) {
  // ASSERT macros work only in functions returning void, so a missing child is recorded as a
  // failure here and null is returned.
  W* w = parent.findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

TEST(DeviceDialogs, ControlsByNameWithTextsAndPlaces) {
  TfrInput one;
  TfrInput2 two;
  const QString caption = QString::fromUtf8("미디 입력 장치 선택");
  EXPECT_EQ(one.windowTitle(), caption);
  EXPECT_EQ(two.windowTitle(), caption);
  EXPECT_EQ(one.size(), QSize(351, 166));
  EXPECT_EQ(two.size(), QSize(333, 120));
  EXPECT_EQ(Child<QWidget>(one, "ListBox1")->geometry(), QRect(16, 8, 321, 121));
  struct Case {
    QDialog* dialog;
    const char* name;
    const char* text;
  };
  const Case cases[] = {{&one, "Button1", "확인"},
                        {&one, "Button2", "취소"},
                        {&two, "Button1", "확인"},
                        {&two, "Button2", "취소"}};
  for (const Case& c : cases)
    EXPECT_EQ(Child<QPushButton>(*c.dialog, c.name)->text(), QString::fromUtf8(c.text)) << c.name;
  EXPECT_TRUE(Child<QPushButton>(one, "Button1")->isDefault());
  EXPECT_EQ(Child<QLabel>(two, "Label1")->text(), QString::fromUtf8("미디 장치 1 :"));
  EXPECT_EQ(Child<QLabel>(two, "Label2")->text(), QString::fromUtf8("미디 장치 2 :"));
  EXPECT_EQ(one.font().pixelSize(), 12);

  one.Prepare({"Keys", "Pads"}, 1);
  EXPECT_EQ(one.SelectedDevice(), 1);
  // Device 5 is beyond the two names, so no row is selected and -1 comes back.
  one.Prepare({"Keys", "Pads"}, 5);
  EXPECT_EQ(one.SelectedDevice(), -1);
  // Port 2 gets device 1, which is combo row 2 because row 0 is the "no device" entry;
  // SelectedDevice takes a port index counted from 0.
  two.Prepare({"Keys", "Pads"}, -1, 1);
  auto* c2 = Child<QComboBox>(two, "ComboBox2");
  EXPECT_EQ(c2->itemText(0), QString::fromUtf8("사용안함"));
  EXPECT_EQ(c2->currentIndex(), 2);
  EXPECT_EQ(two.SelectedDevice(0), -1);
  testing::SaveShot(one, "TfrInput");
  testing::SaveShot(two, "TfrInput2");
}

TEST(DeviceDialogs, DuplicateWarningKeepsTheTwoPortDialogOpen) {
  std::vector<QString> warnings;
  TfrInput2 two(nullptr, [&](const QString& w) { warnings.push_back(w); });
  two.Prepare({"Keys", "Pads"}, 0, -1);
  two.show();
  auto* c1 = Child<QComboBox>(two, "ComboBox1");
  auto* c2 = Child<QComboBox>(two, "ComboBox2");
  struct Case {
    int row1, row2;
    bool accepted;
  };
  // Rows 2 and 2 name the same device and are refused; 0 and 0 leave both ports unused, which is
  // allowed.
  const Case cases[] = {{2, 2, false}, {0, 0, true}, {0, 2, true}, {1, 2, true}};
  for (const Case& c : cases) {
    // An accepted dialog keeps its result and is hidden, so each case clears the result and shows
    // it again; otherwise an earlier acceptance would count for a later case.
    two.setResult(0);
    two.show();
    warnings.clear();
    c1->setCurrentIndex(c.row1);
    c2->setCurrentIndex(c.row2);
    Child<QPushButton>(two, "Button1")->click();
    EXPECT_EQ(two.result() == QDialog::Accepted, c.accepted) << c.row1 << "," << c.row2;
    EXPECT_EQ(two.isVisible(), !c.accepted);
    EXPECT_EQ(warnings.size(), c.accepted ? 0u : 1u);
  }
  EXPECT_EQ(warnings.size(), 0u);
}

// btDeviceClick through the real dialogs, answered by clicks from inside their modal loop.
TEST(DeviceDialogs, ChangeReconnectsAndSoundsOffEveryChannel) {
  for (const bool twoPorts : {false, true}) {
    EngineHarness h(twoPorts ? 31 : 15);
    testing::FakeMidiSystem midi;
    InputPorts ports(h.e, midi);
    ports.TwoPortMode = twoPorts;
    ASSERT_TRUE(ports.EnsureSystem());
    midi.sources = {"Keys"};
    ports.EnumerateInputDevices();
    ports.OpenInputPorts(0, -1);
    midi.sources = {"Keys", "Plugged in later"};  // appears after start-up
    TfrInput one;
    TfrInput2 two;
    std::vector<std::string> warnings;
    auto warn = [&](const std::string& w) { warnings.push_back(w); };

    // Cancel changes nothing and sends nothing.
    QTimer::singleShot(0, [&] {
      // The cast gives both branches of the conditional the common type QDialog&.
      Child<QPushButton>(twoPorts ? static_cast<QDialog&>(two) : one, "Button2")->click();
    });
    EXPECT_FALSE(RunDeviceDialog(one, two, ports, h.e, warn));
    EXPECT_EQ(ports.PortDevice1, 0);
    EXPECT_TRUE(h.Take().empty());

    QTimer::singleShot(0, [&] {
      if (twoPorts) {
        // Combo rows are one above device numbers: row 2 is device 1 for port 1, and row 1 is
        // device 0 for port 2.
        Child<QComboBox>(two, "ComboBox1")->setCurrentIndex(2);
        Child<QComboBox>(two, "ComboBox2")->setCurrentIndex(1);
        Child<QPushButton>(two, "Button1")->click();
      } else {
        // Two rows prove that the device list was read again, since only "Keys" was there at the
        // earlier enumeration.
        EXPECT_EQ(Child<QListWidget>(one, "ListBox1")->count(), 2);
        Child<QListWidget>(one, "ListBox1")->setCurrentRow(1);
        Child<QPushButton>(one, "Button1")->click();
      }
    });
    EXPECT_TRUE(RunDeviceDialog(one, two, ports, h.e, warn));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(ports.PortDevice1, 1);
    EXPECT_EQ(ports.PortDevice2, twoPorts ? 0 : -1);
    EXPECT_TRUE(ports.PortConnected(0));
    EXPECT_EQ(ports.PortConnected(1), twoPorts);
    Events expected;
    for (int ch = 0; ch <= (twoPorts ? 31 : 15); ++ch) expected.push_back({ch, kEventSoundOff, 0});
    EXPECT_EQ(h.Take(), expected);
    ports.Shutdown();
  }
}

}  // namespace
}  // namespace tavik
