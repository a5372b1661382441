/*
 * Tests InputPorts between a fake MIDI system and an Engine whose output a RecordingSynth records.
 * The usual course is to list the devices, open the ports and then check the fake's call log, the
 * connection state or the recorded events. Messages sent to a port pass through InputPorts and the
 * engine to the synth, with port 1 shifted up by 16 channels. Waiting for a MIDI system, SysEx
 * buffering, a sender's departure and shutdown are covered too.
 */
#include "midi/input_ports.h"

#include <gtest/gtest.h>

#include "audio/recording_synth.h"
#include "common/fake_midi_system.h"
#include "engine/engine.h"

namespace tavik {
namespace {

using testing::FakeMidiSystem;

class InputPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.synth = &synth;
    engine.SynthStream = 1;
    engine.LastChannel = 31;
    sys.sources = {"Keyboard:out", "Sequencer:out", "Through:0"};
  }
  // The engine holds a pointer to synth, so synth is declared first and outlives it; each test's
  // InputPorts is a local and is destroyed before all three.
  RecordingSynth synth;
  Engine engine;
  FakeMidiSystem sys;
};

TEST_F(InputPortsTest, OwnPortsExistWhateverDeviceIsChosen) {
  InputPorts ports(engine, sys);
  ports.TwoPortMode = true;
  EXPECT_EQ(ports.EnumerateInputDevices(), 3);
  EXPECT_TRUE(ports.OpenInputPorts(-1, -1).empty());
  EXPECT_EQ(sys.log,
            (std::vector<std::string>{"open", "create 0 Tavik Port 1", "create 1 Tavik Port 2"}));
  EXPECT_FALSE(ports.PortConnected(0));
  EXPECT_FALSE(ports.PortConnected(1));
  // A program connected to Tavik's own port reaches the engine with the port's channels.
  sys.Send(1, {0x93, 60, 100});
  auto events = synth.TakeEvents();
  ASSERT_FALSE(events.empty());
  // Status 0x93 is a note-on for channel 3, and port 1 adds 16, giving 19. The value holds the
  // note in the low byte and the velocity above it: 60 + 100 * 256 = 25660.
  EXPECT_EQ(events.back(), (RecordedEvent{19, kEventNote, 60 + 100 * 256}));
}

TEST_F(InputPortsTest, SameDeviceTwiceFeedsOnlyTheFirstPort) {
  InputPorts ports(engine, sys);
  ports.TwoPortMode = true;
  ports.EnumerateInputDevices();
  ports.OpenInputPorts(2, 2);
  EXPECT_EQ(ports.PortDevice1, 2);
  EXPECT_EQ(ports.PortDevice2, -1);
  EXPECT_TRUE(ports.PortConnected(0));
  EXPECT_FALSE(ports.PortConnected(1));
  EXPECT_EQ(ports.UpdateDeviceCaption(), "[ Through:0 ] [  ]");
  // Choosing again disconnects first.
  sys.log.clear();
  ports.OpenInputPorts(0, 1);
  // Only port 0 was connected, so there is one disconnect, and it comes before both new
  // connections.
  EXPECT_EQ(sys.log, (std::vector<std::string>{"disconnect 0", "connect 0 0", "connect 1 1"}));
  EXPECT_EQ(ports.UpdateDeviceCaption(), "[ Keyboard:out ] [ Sequencer:out ]");
}

TEST_F(InputPortsTest, FailingDeviceWarnsOncePerPortAndNumbersAreKept) {
  InputPorts ports(engine, sys);
  ports.TwoPortMode = true;
  ports.EnumerateInputDevices();
  sys.failingSources = {0};
  auto warnings = ports.OpenInputPorts(0, 7);  // 7: beyond the list
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], kTextDeviceOpenFailed);
  EXPECT_EQ(ports.PortDevice1, 0);
  EXPECT_EQ(ports.PortDevice2, 7);
  // The caption names device 0 although it failed to open; number 7 has no name and shows empty.
  EXPECT_EQ(ports.UpdateDeviceCaption(), "[ Keyboard:out ] [  ]");
}

TEST_F(InputPortsTest, OnePortModeCaptionAndNoSecondPort) {
  InputPorts ports(engine, sys);
  ports.EnumerateInputDevices();
  ports.OpenInputPorts(1, 2);
  EXPECT_EQ(ports.UpdateDeviceCaption(), "Sequencer:out");
  EXPECT_TRUE(ports.PortConnected(0));
  EXPECT_FALSE(ports.PortConnected(1));
  for (const auto& l : sys.log) EXPECT_NE(l, "create 1 Tavik Port 2");
}

TEST_F(InputPortsTest, NoMidiSystemOpensNothingAndWaitingPicksItUp) {
  sys.available = false;
  InputPorts ports(engine, sys);
  ports.PortDevice1 = 1;
  EXPECT_EQ(ports.EnumerateInputDevices(), 0);
  EXPECT_TRUE(ports.OpenInputPorts(1, -1).empty());
  EXPECT_EQ(ports.PortDevice1, 1);  // kept for the next start
  ports.WaitForDevice = true;
  ports.PollForDevice();
  EXPECT_TRUE(ports.WaitForDevice);
  EXPECT_EQ(ports.WaitTicks, 1);
  sys.available = true;
  ports.PollForDevice();
  EXPECT_FALSE(ports.WaitForDevice);
  EXPECT_TRUE(ports.PortConnected(0));
}

TEST_F(InputPortsTest, WaitingGivesUpAfter600Ticks) {
  sys.available = false;
  InputPorts ports(engine, sys);
  ports.WaitForDevice = true;
  // 600 unsuccessful polls still leave it waiting; the 601st gives up.
  for (int i = 0; i < 600; ++i) ports.PollForDevice();
  EXPECT_TRUE(ports.WaitForDevice);
  ports.PollForDevice();
  EXPECT_FALSE(ports.WaitForDevice);
}

TEST_F(InputPortsTest, SysExIsCollectedAcrossPiecesAndTheBufferIsRequeued) {
  InputPorts ports(engine, sys);
  ports.EnumerateInputDevices();
  ports.OpenInputPorts(-1, -1);
  synth.Clear();
  // GM system on, split into two pieces as the ALSA sequencer may deliver it.
  sys.Send(0, {0xF0, 0x7E, 0x7F});
  sys.Send(0, {0x09, 0x01, 0xF7});
  EXPECT_FALSE(synth.TakeEvents().empty());
  EXPECT_EQ(ports.Buffer(0).bytesRecorded, 0u);  // given back to the port
  // A second message, sent whole this time, shows that the buffer is usable again after the first.
  sys.Send(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  EXPECT_FALSE(synth.TakeEvents().empty());
}

TEST_F(InputPortsTest, OverlongSysExIsCutToTheBuffer) {
  InputPorts ports(engine, sys);
  ports.EnumerateInputDevices();
  ports.OpenInputPorts(-1, -1);
  // The fill byte is nonzero, so a write past the buffer limit would show up in the check for 0 at
  // kSysExBufferLength.
  std::vector<std::uint8_t> big(5000, 0x11);
  big.front() = 0xF0;
  big.back() = 0xF7;
  sys.Send(0, big);
  // Delivered cut to 2048 bytes, then requeued; the block past 2048 bytes is untouched.
  EXPECT_EQ(ports.Buffer(0).bytesRecorded, 0u);
  EXPECT_EQ(ports.Buffer(0).data[kSysExBufferLength], 0);
  // Still works afterwards.
  sys.Send(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  EXPECT_FALSE(synth.TakeEvents().empty());
}

// The system's senders reach the engine with their tags, and a sender's departure with the port.
TEST_F(InputPortsTest, SendersAndTheirDepartureReachTheEngine) {
  InputPorts ports(engine, sys);
  ports.TwoPortMode = true;
  ports.EnumerateInputDevices();
  ports.OpenInputPorts(-1, -1);
  sys.Send(1, {0x90, 60, 100}, 0x1500);
  sys.Send(1, {0x90, 62, 100}, 0x1600);
  // Discards the note-ons so that the next checks see only what a departure causes.
  synth.TakeEvents();
  sys.Gone(0, 0x1500, 0xFFFF);  // another port: nothing of it held there
  EXPECT_TRUE(synth.TakeEvents().empty());
  sys.Gone(1, 0x1500, 0xFFFF);
  // Only the departed sender's note 60 is released: port 1 puts it on channel 16, and a value of
  // just 60 means velocity 0. Note 62 belongs to the other sender and stays held.
  EXPECT_EQ(synth.TakeEvents(), (std::vector<RecordedEvent>{{16, kEventNote, 60}}));
  EXPECT_EQ(engine.KeyNoteCount[16][62], 1);
}

TEST_F(InputPortsTest, ShutdownClosesTheSystem) {
  {
    // Shutdown is not called here: leaving the scope runs the destructor, which must close the
    // system and clear the engine's RequeueSysEx hook, as the engine lives on.
    InputPorts ports(engine, sys);
    ports.EnumerateInputDevices();
    ports.OpenInputPorts(0, -1);
  }
  EXPECT_EQ(sys.log.back(), "close");
  EXPECT_EQ(engine.RequeueSysEx, nullptr);
}

}  // namespace
}  // namespace tavik
