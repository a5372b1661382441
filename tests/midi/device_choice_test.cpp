/*
 * Checks how a stored device number maps to dialog rows, when two rows clash, and what applying a
 * choice does. The mapping and clash tests call plain functions. The other two build InputPorts
 * over a fake MIDI system, list its devices, apply a choice and compare the engine's output with
 * an exact event list.
 */
#include "midi/device_choice.h"

#include <gtest/gtest.h>

#include "common/engine_harness.h"
#include "common/fake_midi_system.h"
#include "midi/input_ports.h"

namespace tavik {
namespace {

TEST(DeviceChoice, RowsAndDevicesMapBothWays) {
  struct Case {
    int device, count, listRow, comboRow;
  };
  // A device inside the list sits one row lower in the combo, because row 0 is the "no device"
  // entry: device 2 of 3 is list row 2 and combo row 3. A row of -1 means no selection.
  const Case cases[] = {
      {-1, 3, -1, 0},  // no device: nothing in the list, "사용안함" in the combo
      {0, 3, 0, 1},   {2, 3, 2, 3},    {3, 3, -1, -1},  // stored number beyond the current list
      {0, 0, -1, -1}, {-5, 3, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListRowForDevice(c.device, c.count), c.listRow) << c.device << "/" << c.count;
    EXPECT_EQ(ComboRowForDevice(c.device, c.count), c.comboRow) << c.device << "/" << c.count;
    if (c.comboRow >= 0) {
      EXPECT_EQ(DeviceForComboRow(c.comboRow), c.device);
    }
  }
  EXPECT_EQ(DeviceForComboRow(-1), -1);
  EXPECT_EQ(ComboItems({"A", "B"}), (std::vector<std::string>{"사용안함", "A", "B"}));
}

TEST(DeviceChoice, DuplicateRule) {
  struct Case {
    int row1, row2;
    bool duplicate;
  };
  // These are combo rows: equal rows clash only above 0, since row 0 leaves a port unused.
  const Case cases[] = {{1, 1, true},  {2, 2, true},  {0, 0, false},
                        {0, 2, false}, {1, 2, false}, {-1, -1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsDuplicateChoice(c.row1, c.row2), c.duplicate) << c.row1 << "," << c.row2;
}

TEST(DeviceChoice, ChangeConnectsAndSendsSoundOffOnEveryChannel) {
  for (int last : {15, 31}) {
    EngineHarness h(last);
    testing::FakeMidiSystem midi;
    midi.sources = {"Keys", "Pads", "Seq"};
    InputPorts ports(h.e, midi);
    ports.TwoPortMode = last == 31;
    ASSERT_TRUE(ports.EnsureSystem());
    ports.EnumerateInputDevices();
    midi.log.clear();

    EXPECT_TRUE(ApplyDeviceChoice(ports, h.e, 2, last == 31 ? 0 : -1).empty());
    EXPECT_EQ(ports.PortDevice1, 2);
    EXPECT_TRUE(ports.PortConnected(0));
    EXPECT_EQ(ports.PortConnected(1), last == 31);

    Events expected;
    // Two ports take channels 0 to 31, so 32 events are expected in channel order; one port gives
    // 16.
    for (int ch = 0; ch <= last; ++ch) expected.push_back({ch, kEventSoundOff, 0});
    EXPECT_EQ(h.Take(), expected) << "last channel " << last;
    ports.Shutdown();
  }
}

TEST(DeviceChoice, FailingDeviceWarnsAndNoStreamSendsNothing) {
  EngineHarness h(15);
  // Without a stream no sound-off events go out, yet the choice is still applied.
  h.e.SynthStream = 0;
  testing::FakeMidiSystem midi;
  midi.sources = {"Keys", "Broken"};
  midi.failingSources = {1};
  InputPorts ports(h.e, midi);
  ASSERT_TRUE(ports.EnsureSystem());
  ports.EnumerateInputDevices();
  const auto warnings = ApplyDeviceChoice(ports, h.e, 1, -1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], kTextDeviceOpenFailed);
  EXPECT_EQ(ports.PortDevice1, 1);  // kept, so it is saved
  EXPECT_TRUE(h.Take().empty());
  ports.Shutdown();
}

}  // namespace
}  // namespace tavik
