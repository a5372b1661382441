// MidiInputCallback: short messages to synthesizer events, with the engine's own tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/engine_harness.h"
#include "engine/sysex.h"

namespace tavik {
namespace {

struct Msg {
  int status, d1, d2;
};

struct MessageCase {
  const char* name;
  std::vector<Msg> in;
  // The expected events hold channel, event and parameter. A note's parameter is key + velocity *
  // 256, so a bare key such as 60 is a note end.
  Events out;
};

// Each case gets a new engine, so held notes, pedals and parameter selections cannot leak into the
// next one. The whole event list is compared in order, which makes an unexpected extra event fail
// as well.
void RunCases(const std::vector<MessageCase>& cases, bool overNote = false) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.e.OverNoteEnabled = overNote;
    for (const auto& m : c.in) h.Short(m.status, m.d1, m.d2);
    EXPECT_EQ(h.Take(), c.out);
  }
}

// Data bytes lose their top bit: 0xBC becomes 60 and 0xE4 becomes 100. Pitch bend joins its two
// bytes as MSB * 128 + LSB. Controller 74 arrives as 32 but leaves as 22, because cutoff passes
// through the low cutoff curve, while the other envelope values stay as they are with a neutral
// preset.
TEST(MidiInput, ShortMessagesTable) {
  RunCases({
      {"note on", {{0x90, 60, 100}}, {{0, 1, 60 + 100 * 256}}},
      {"note off", {{0x80, 60, 33}}, {{0, 1, 60}}},
      {"note on velocity 0 ends", {{0x90, 60, 0}}, {{0, 1, 60}}},
      {"data bytes masked", {{0x93, 0xBC, 0xE4}}, {{3, 1, 60 + 100 * 256}}},
      {"key pressure", {{0xA0, 60, 10}}, {}},
      {"channel pressure", {{0xD5, 70, 0}}, {{5, 3, 70}}},
      {"pitch bend", {{0xE0, 1, 64}}, {{0, 4, 64 * 128 + 1}}},
      {"system messages", {{0xF0, 1, 2}, {0xF8, 0, 0}, {0xFF, 0, 0}}, {}},
      {"plain controllers",
       {{0xB0, 1, 5},
        {0xB0, 5, 6},
        {0xB0, 7, 7},
        {0xB0, 10, 8},
        {0xB0, 11, 9},
        {0xB0, 84, 10},
        {0xB0, 121, 0}},
       {{0, 11, 5}, {0, 20, 6}, {0, 12, 7}, {0, 13, 8}, {0, 14, 9}, {0, 21, 10}, {0, 17, 0}}},
      {"mono and poly",
       {{0xB0, 126, 0}, {0xB0, 126, 1}, {0xB0, 127, 0}, {0xB0, 127, 1}},
       {{0, 22, 1}, {0, 22, 0}}},
      {"sound off and notes off carry the value",
       {{0xB0, 120, 0}, {0xB0, 123, 5}},
       {{0, 16, 0}, {0, 18, 5}}},
      {"unknown controllers", {{0xB0, 2, 1}, {0xB0, 102, 1}, {0xB0, 122, 1}}, {}},
      {"reverb send", {{0xB0, 91, 64}}, {{0, 23, 64}}},
      {"chorus send", {{0xB0, 93, 10}}, {{0, 24, 10}}},
      {"envelope controllers with neutral presets",
       {{0xB0, 73, 10}, {0xB0, 75, 20}, {0xB0, 72, 127}, {0xB0, 71, 0}, {0xB0, 74, 32}},
       {{0, 28, 10}, {0, 29, 20}, {0, 27, 127}, {0, 26, 0}, {0, 25, 22}}},
  });
}

// Status 0x99 is a note on for channel 9 of its port; port 1 adds 16, which gives channel 25.
TEST(MidiInput, PortOneUsesChannels16To31) {
  EngineHarness h;
  h.OnPort(1, 0x99, 36, 90);
  EXPECT_EQ(h.Take(), (Events{{25, 1, 36 + 90 * 256}}));
}

// When merging is on, striking a held key first sends a note end and then the new note. The first
// note-off after that is swallowed because one strike is still counted, and the second ends the
// key. For the pedals, 64 and above means on: a repeated on is dropped, whereas an off such as the
// soft pedal's 10 goes through.
TEST(MidiInput, OverNoteMergesOverlappingNotesOfOneKey) {
  // on, on, off, off of one key.
  RunCases({{"merged",
             {{0x90, 60, 100}, {0x90, 60, 90}, {0x80, 60, 0}, {0x80, 60, 0}},
             {{0, 1, 60 + 100 * 256}, {0, 1, 60}, {0, 1, 60 + 90 * 256}, {0, 1, 60}}},
            {"note-on velocity 0 counts like a note-off",
             {{0x90, 60, 100}, {0x90, 60, 90}, {0x90, 60, 0}, {0x90, 60, 0}},
             {{0, 1, 60 + 100 * 256}, {0, 1, 60}, {0, 1, 60 + 90 * 256}, {0, 1, 60}}},
            {"stray note-offs never go below zero",
             {{0x80, 60, 0}, {0x80, 60, 0}, {0x90, 60, 50}, {0x80, 60, 0}},
             {{0, 1, 60}, {0, 1, 60}, {0, 1, 60 + 50 * 256}, {0, 1, 60}}},
            {"repeated switch-on dropped",
             {{0xB0, 64, 127}, {0xB0, 64, 100}, {0xB0, 64, 0}, {0xB0, 64, 64}},
             {{0, 15, 127}, {0, 15, 0}, {0, 15, 64}}},
            {"portamento and soft pedal counted apart",
             {{0xB0, 65, 127}, {0xB0, 67, 127}, {0xB0, 65, 127}, {0xB0, 67, 10}},
             {{0, 19, 127}, {0, 60, 127}, {0, 60, 10}}}},
           true);
  RunCases({{"without merging all pass",
             {{0x90, 60, 100}, {0x90, 60, 90}, {0x80, 60, 0}, {0x80, 60, 0}},
             {{0, 1, 60 + 100 * 256}, {0, 1, 60 + 90 * 256}, {0, 1, 60}, {0, 1, 60}}},
            {"switches all pass",
             {{0xB0, 64, 127}, {0xB0, 64, 100}, {0xB0, 64, 0}},
             {{0, 15, 127}, {0, 15, 100}, {0, 15, 0}}}},
           false);
}

TEST(MidiInput, HeldVelocityCountsEachKeyOnceAndClearsWithSoundOff) {
  EngineHarness h;
  h.Short(0x90, 60, 100);
  h.Short(0x90, 60, 90);  // same key again: latest velocity only
  h.Short(0x90, 64, 10);
  // The key struck twice adds just its latest velocity, 90 + 10 = 100, although its strike count
  // is 2.
  EXPECT_EQ(h.e.VelocitySum[0], 100);
  EXPECT_EQ(h.e.KeyNoteCount[0][60], 2);
  h.Short(0x80, 60, 0);
  // One note-off takes the whole velocity of key 60 out of the sum, even though one strike remains
  // counted. The two tables can therefore disagree about whether a key is held.
  EXPECT_EQ(h.e.VelocitySum[0], 10);
  EXPECT_EQ(h.e.KeyNoteCount[0][60], 1);
  h.Short(0xB0, 123, 0);
  EXPECT_EQ(h.e.VelocitySum[0], 0);
  EXPECT_EQ(h.e.KeyNoteCount[0][60], 0);
  EXPECT_EQ(h.e.KeyVelocity[0][64], 0);
  // Activity lights only from velocity 5.
  EngineHarness g;
  g.Short(0x90, 60, 4);
  EXPECT_EQ(g.e.ChannelActivity[0], 0);
  g.Short(0x90, 61, 5);
  EXPECT_EQ(g.e.ChannelActivity[0], 100);
}

// Senders A and B (client 20 ports 0 and 1) and C (client 21) share the channels; one of them
// goes away. Sender tags as the ALSA input gives them: client + 1, port.
constexpr SourceTag kA = 0x1500, kB = 0x1501, kC = 0x1600;

struct SourceMsg {
  SourceTag source;
  int port, status, d1, d2;
};

struct ReleaseCase {
  const char* name;
  std::vector<SourceMsg> in;
  // A sender is released when its tag agrees with match in the bits set in mask. With 0xFF00 the
  // tag 0x1501 compares as 0x1500, so both ports of that client go; with mask 0 and match 0 any
  // tag fits.
  SourceTag match, mask;
  int port;
  Events released;  // what the release sends
  Events left;      // what stays held (sent when every sender of both ports goes)
  bool overNote = false;
};

// A key or pedal belongs to the sender that used it last, so when A leaves, the key that C struck
// again keeps sounding. Its two strikes are still counted and need two note ends when C goes,
// unless merging is on, where a single one is enough.
TEST(MidiInput, SenderThatGoesAwayReleasesOnlyWhatItHeld) {
  const int on = kEventNote, sus = kEventSustain, soft = kEventSoftPedal;
  const std::vector<ReleaseCase> cases = {
      {"notes and pedals of one sender",
       {{kA, 0, 0x90, 60, 100},
        {kC, 0, 0x90, 64, 90},
        {kA, 0, 0x91, 67, 80},
        {kA, 0, 0xB0, 64, 127},
        {kC, 0, 0xB1, 67, 127},
        {kA, 0, 0xB2, 67, 127}},
       kA,
       0xFFFF,
       0,
       {{0, on, 60}, {0, sus, 0}, {1, on, 67}, {2, soft, 0}},
       {{0, on, 64}, {1, soft, 0}}},
      {"ended notes and lifted pedals stay ended",
       {{kA, 0, 0x90, 60, 100},
        {kA, 0, 0x80, 60, 0},
        {kA, 0, 0x90, 62, 100},
        {kA, 0, 0x90, 62, 0},
        {kA, 0, 0xB0, 64, 127},
        {kA, 0, 0xB0, 64, 0}},
       kA,
       0xFFFF,
       0,
       {},
       {}},
      {"the latest sender owns a key and a pedal",
       {{kA, 0, 0x90, 60, 100},
        {kC, 0, 0x90, 60, 90},
        {kA, 0, 0xB0, 64, 127},
        {kC, 0, 0xB0, 64, 127},
        {kA, 0, 0x90, 61, 100}},
       kA,
       0xFFFF,
       0,
       {{0, on, 61}},
       {{0, on, 60}, {0, on, 60}, {0, sus, 0}}},
      {"a client that exits takes all its ports' notes",
       {{kA, 0, 0x90, 60, 100}, {kB, 0, 0x90, 62, 100}, {kC, 0, 0x90, 64, 100}},
       kA,
       0xFF00,
       0,
       {{0, on, 60}, {0, on, 62}},
       {{0, on, 64}}},
      {"only on the port it fed",
       {{kA, 0, 0x90, 60, 100}, {kA, 1, 0x90, 60, 100}},
       kA,
       0xFFFF,
       1,
       {{16, on, 60}},
       {{0, on, 60}}},
      {"mask 0: every sender of the port (JACK)",
       {{0, 0, 0x90, 60, 100},
        {kC, 0, 0x9F, 61, 100},
        {0, 0, 0xB3, 67, 127},
        {0, 1, 0x90, 62, 100}},
       0,
       0,
       0,
       {{0, on, 60}, {3, soft, 0}, {15, on, 61}},
       {{16, on, 62}}},
      {"over-note merging: one note-off ends a key struck twice",
       {{kA, 0, 0x90, 60, 100}, {kA, 0, 0x90, 60, 90}},
       kA,
       0xFFFF,
       0,
       {{0, on, 60}},
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.e.OverNoteEnabled = c.overNote;
    // The message is packed with the status in the lowest byte and the data bytes above it: 0x90,
    // 60, 100 becomes 0x643C90.
    for (const auto& m : c.in)
      MidiInputCallback(h.e, kMimData, m.port,
                        static_cast<std::uint32_t>(m.status | m.d1 << 8 | m.d2 << 16), nullptr,
                        m.source);
    h.Take();
    ReleaseSource(h.e, c.port, c.match, c.mask);
    EXPECT_EQ(h.Take(), c.released);
    // Releasing again must send nothing, which shows that the first release also cleared the
    // record of who held what.
    ReleaseSource(h.e, c.port, c.match, c.mask);
    EXPECT_EQ(h.Take(), Events{}) << "released twice";
    // The tables agree with what is still sounding.
    int held = 0;
    // Pedals are left out of this sum because the key tables compared with it count notes alone.
    for (const auto& ev : c.left) held += ev.event == kEventNote;
    int counted = 0, velocity = 0;
    for (int ch = 0; ch < 32; ++ch) {
      velocity += h.e.VelocitySum[ch];
      for (int k = 0; k < kKeys; ++k) counted += h.e.KeyNoteCount[ch][k];
    }
    EXPECT_EQ(counted, held);
    // Compares two conditions, not two amounts: the velocity sum must be zero exactly when no note
    // is held.
    EXPECT_EQ(velocity == 0, held == 0);
    // Mask 0 on both ports flushes whatever is left. Port 0 goes first, so the remaining events
    // come out in channel order.
    ReleaseSource(h.e, 0, 0, 0);
    ReleaseSource(h.e, 1, 0, 0);
    EXPECT_EQ(h.Take(), c.left);
  }
}

TEST(MidiInput, ReleaseOnAPortWithoutChannelsDoesNothing) {
  EngineHarness h(15);  // one-port mode: port 1 has no channels
  MidiInputCallback(h.e, kMimData, 0, 0x90 | 60 << 8 | 100 << 16, nullptr, kA);
  h.Take();
  ReleaseSource(h.e, 1, 0, 0);
  ReleaseSource(h.e, 2, 0, 0);
  EXPECT_EQ(h.Take(), Events{});
  // The note held on port 0 is still counted, so neither call fell through to the channels that do
  // exist.
  EXPECT_EQ(h.e.KeyNoteCount[0][60], 1);
}

TEST(MidiInput, VelocityMapRemapsOnlyWhenEnabled) {
  EngineHarness h;
  for (int i = 0; i < 128; ++i) h.e.VelocityMap[i] = ShapeCurve(50, i);
  h.e.VelocityMap[0] = 99;  // must never turn a note end into a note
  // Sent while the map is still off, so 32 goes out unchanged. Once enabled, the same velocity
  // leaves as VelocityMap[32] = 12, and 127 maps to itself.
  h.Short(0x90, 60, 32);
  h.e.VelocityRateEnabled = true;
  h.Short(0x90, 61, 32);
  h.Short(0x90, 62, 127);
  h.Short(0x90, 61, 0);
  EXPECT_EQ(
      h.Take(),
      (Events{{0, 1, 60 + 32 * 256}, {0, 1, 61 + 12 * 256}, {0, 1, 62 + 127 * 256}, {0, 1, 61}}));
  EXPECT_EQ(h.e.KeyVelocity[0][62], 127);  // the table keeps the received velocity
}

// Controller 6 sends at once with the MSB, and for RPN and envelope parameters controller 38 sends
// again. Fine tune uses both bytes, so 64 * 128 is followed by 64 * 128 + 16; bend range ignores
// the LSB and repeats its 2. Drum NRPNs send value * 256 + key, send nothing for controller 38,
// and keep key 36 from controller 98 while controller 99 moves on to other parameters.
TEST(MidiInput, RpnAndNrpnDataEntryTable) {
  RunCases({
      {"data entry with nothing selected sets bend range", {{0xB0, 6, 12}}, {{0, 5, 12}}},
      {"RPN 0 bend range; LSB re-sends the MSB",
       {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 2}, {0xB0, 38, 5}},
       {{0, 5, 2}, {0, 5, 2}}},
      {"RPN 1 fine tune uses both bytes",
       {{0xB0, 101, 0}, {0xB0, 100, 1}, {0xB0, 6, 64}, {0xB0, 38, 16}},
       {{0, 7, 64 * 128}, {0, 7, 64 * 128 + 16}}},
      {"RPN 2 coarse tune", {{0xB0, 101, 0}, {0xB0, 100, 2}, {0xB0, 6, 58}}, {{0, 8, 58}}},
      {"null RPN does nothing",
       {{0xB0, 101, 127}, {0xB0, 100, 127}, {0xB0, 6, 5}, {0xB0, 38, 5}},
       {}},
      {"RPN LSB alone selects parameter 5: nothing", {{0xB0, 100, 5}, {0xB0, 6, 5}}, {}},
      {"NRPN cutoff", {{0xB0, 99, 1}, {0xB0, 98, 32}, {0xB0, 6, 32}}, {{0, 25, 22}}},
      {"NRPN resonance, attack, decay, release",
       {{0xB0, 99, 1},
        {0xB0, 98, 33},
        {0xB0, 6, 112},
        {0xB0, 98, 99},
        {0xB0, 6, 16},
        {0xB0, 98, 100},
        {0xB0, 6, 17},
        {0xB0, 98, 102},
        {0xB0, 6, 18}},
       {{0, 26, 112}, {0, 28, 16}, {0, 29, 17}, {0, 27, 18}}},
      {"NRPN envelope: LSB re-sends with the MSB value",
       {{0xB0, 99, 1}, {0xB0, 98, 99}, {0xB0, 6, 16}, {0xB0, 38, 100}},
       {{0, 28, 16}, {0, 28, 16}}},
      {"unknown NRPN does nothing", {{0xB0, 99, 1}, {0xB0, 98, 8}, {0xB0, 6, 16}}, {}},
      {"drum NRPNs by MSB, key from LSB",
       {{0xB0, 99, 24},
        {0xB0, 98, 36},
        {0xB0, 6, 80},
        {0xB0, 38, 1},
        {0xB0, 99, 20},
        {0xB0, 6, 1},
        {0xB0, 99, 21},
        {0xB0, 6, 2},
        {0xB0, 99, 25},
        {0xB0, 6, 3},
        {0xB0, 99, 26},
        {0xB0, 6, 4},
        {0xB0, 99, 28},
        {0xB0, 6, 5},
        {0xB0, 99, 29},
        {0xB0, 6, 6},
        {0xB0, 99, 30},
        {0xB0, 6, 7}},
       {{0, 51, 80 * 256 + 36},
        {0, 55, 1 * 256 + 36},
        {0, 56, 2 * 256 + 36},
        {0, 50, 3 * 256 + 36},
        {0, 57, 4 * 256 + 36},
        {0, 52, 5 * 256 + 36},
        {0, 53, 6 * 256 + 36},
        {0, 54, 7 * 256 + 36}}},
      {"drum NRPN gaps do nothing",
       {{0xB0, 99, 22},
        {0xB0, 98, 36},
        {0xB0, 6, 1},
        {0xB0, 99, 23},
        {0xB0, 6, 1},
        {0xB0, 99, 27},
        {0xB0, 6, 1},
        {0xB0, 99, 31},
        {0xB0, 6, 1},
        {0xB0, 99, 127},
        {0xB0, 6, 1}},
       {}},
  });
}

TEST(MidiInput, ParameterSelectionRules) {
  EngineHarness h;
  h.Short(0xB0, 101, 0);
  h.Short(0xB0, 100, 1);
  h.Short(0xB0, 6, 70);
  EXPECT_EQ(h.e.RpnSelect[0], 1);
  EXPECT_EQ(h.e.DataEntryMsb[0], 70);
  h.Short(0xB0, 99, 1);  // NRPN deselects the RPN and clears the data bytes
  EXPECT_EQ(h.e.RpnSelect[0], -1);
  // The selection is MSB * 256 + LSB, with the LSB still 0 here; adding LSB 99 makes it 355, which
  // routes data entry to the attack value. This differs from the usual MSB * 128 numbering.
  EXPECT_EQ(h.e.NrpnSelect[0], 256);
  EXPECT_EQ(h.e.DataEntryMsb[0], 0);
  h.Short(0xB0, 98, 99);
  EXPECT_EQ(h.e.NrpnSelect[0], 355);
  h.Short(0xB0, 6, 20);
  EXPECT_EQ(h.e.AttackValue[0], 20);
  h.Short(0xB0, 100, 2);
  // RPN and NRPN exclude each other, and -1 means none is selected. Without this, data entry would
  // have two possible targets.
  EXPECT_EQ(h.e.NrpnSelect[0], -1);
  EXPECT_EQ(h.e.RpnSelect[0], 2);
}

TEST(MidiInput, DelaySendIsSmallerOnDrumChannels) {
  EngineHarness h;
  h.e.DrumChannel[9] = true;
  h.Short(0xB9, 94, 127);
  h.Short(0xB0, 94, 127);
  h.Short(0xB1, 94, 30);
  h.Short(0xB8, 94, 0);
  // A drum channel's send is reduced along a curve, not in proportion: 127 gives 8, yet 20 gives
  // 4, where 20 * 8 / 127 would give 1.
  EXPECT_EQ(h.e.Dsp.ChannelDelay[9].send, 8);
  EXPECT_EQ(h.e.Dsp.ChannelDelay[0].send, 127);
  EXPECT_EQ(h.e.Dsp.ChannelDelay[1].send, 30);
  // The delay level lives in the engine's own effect state, so no event goes to the synthesizer.
  EXPECT_TRUE(h.Take().empty());
  h.Short(0xB9, 94, 20);
  EXPECT_EQ(h.e.Dsp.ChannelDelay[9].send, 4);
}

TEST(MidiInput, BankAndProgramFollowDisabledPresets) {
  EngineHarness h;
  h.Supply({0, 8});
  h.e.Mods.SetModIndex(8, 1, kModDisabled);
  h.e.Mods.SetModVolume(8, 2, 150);
  h.Short(0xB0, 0, 8);
  // A bank select applies the current program right away: bank, program, then the preset's
  // settings. The key is bank * 256 + program, here 8 * 256 + 0.
  EXPECT_EQ(h.Take(), Concat({{{0, 10, 8}, {0, 2, 0}}, PresetEvents(0, 100)}));
  EXPECT_EQ(h.e.PresetKey[0], 8 * 256);
  h.Short(0xC0, 1, 0);  // disabled in bank 8: bank 0 is selected
  EXPECT_EQ(h.Take(), Concat({{{0, 10, 0}, {0, 2, 1}}, PresetEvents(0, 100)}));
  // The bank in use and the bank asked for are kept apart. The request for 8 survives the fallback
  // to 0.
  EXPECT_EQ(h.e.EffectiveBank[0], 0);
  EXPECT_EQ(h.e.BankSelect[0], 8);
  EXPECT_EQ(h.e.PresetKey[0], 1);
  h.Short(0xC0, 2, 0);  // enabled, but bank 0 stays until the next bank select
  EXPECT_EQ(h.Take(), Concat({{{0, 10, 0}, {0, 2, 2}}, PresetEvents(0, 100)}));
  h.Short(0xB0, 0, 8);
  // Selecting bank 8 again leaves the fallback, and the volume of 150 proves that the settings now
  // come from preset 8:2 and not from 0:2.
  EXPECT_EQ(h.Take(), Concat({{{0, 10, 8}, {0, 2, 2}}, PresetEvents(0, 150)}));
  EXPECT_TRUE(h.e.PresetChanged[0]);
}

TEST(MidiInput, ProgramChangeMovesEveryDrumChannelOfThePortOnTheSameMap) {
  EngineHarness h;
  h.Supply({0, 128});
  // Channel 12 shares the map and port of channel 9. Channel 10 is on another map and channel 25
  // on the other port, so the program change must reach neither.
  for (int ch : {9, 10, 12, 25}) h.e.DrumChannel[ch] = true;
  for (int ch = 0; ch < 32; ++ch) h.e.DrumMapNumber[ch] = 1;
  h.e.DrumMapNumber[10] = 2;
  h.e.LoadingType = 1;
  std::vector<std::pair<int, int>> loads;
  h.e.LoadPresetSamplesUser = &loads;
  // The lambda captures nothing, because the hook is called with a separate user pointer; the list
  // of loads travels through that pointer and has to outlive the calls.
  h.e.LoadPresetSamples = [](void* u, int bank, int program) {
    static_cast<std::vector<std::pair<int, int>>*>(u)->emplace_back(bank, program);
    return 0;
  };
  h.Short(0xC9, 25, 0);
  EXPECT_EQ(h.Take(),
            Concat({{{9, 2, 25}}, PresetEvents(9, 100), {{12, 2, 25}}, PresetEvents(12, 100)}));
  EXPECT_EQ(h.e.ProgramNumber[12], 25);
  EXPECT_EQ(h.e.ProgramNumber[10], 0);
  EXPECT_EQ(h.e.ProgramNumber[25], 0);
  EXPECT_EQ(h.e.PresetKey[9], 32768 + 25);
  EXPECT_EQ(h.e.PresetKey[12], 32768 + 25);
  // The load is requested once per channel that changes, so the same kit appears twice, for
  // channels 9 and 12.
  EXPECT_EQ(loads, (std::vector<std::pair<int, int>>{{128, 25}, {128, 25}}));

  // A bank select on a drum channel takes the bank/program path of its own channel only.
  loads.clear();
  h.Short(0xBA, 0, 3);
  EXPECT_EQ(h.Take(), Concat({{{10, 10, 3}, {10, 2, 0}}, PresetEvents(10, 100)}));
  EXPECT_EQ(loads, (std::vector<std::pair<int, int>>{{3, 0}}));
}

TEST(MidiInput, OnePortModeIgnoresPortOne) {
  EngineHarness h(15);
  h.OnPort(1, 0x90, 60, 100);
  h.OnPort(1, 0xC9, 5, 0);
  h.OnPort(1, 0xB0, 7, 100);
  EXPECT_TRUE(h.Take().empty());
  h.OnPort(7, 0x90, 60, 100);  // no such port
  EXPECT_TRUE(h.Take().empty());
  // The velocity sums must be untouched too: a message for a port without channels is refused
  // before it changes any table, not just before sending.
  for (int ch = 16; ch < 32; ++ch) EXPECT_EQ(h.e.VelocitySum[ch], 0);
}

TEST(MidiInput, EveryCallReArmsTheAutoReset) {
  EngineHarness h;
  h.e.AutoResetTicks = 7;
  for (std::uint32_t kind : {kMimData, kMimMoreData, kMimLongData, 0x3C1u, 0x3C5u}) {
    // A countdown already below zero shows that the value is set anew and not merely left alone.
    // Long data without a buffer and kinds that carry no message must re-arm it as well.
    h.e.AutoResetCountdown = -3;
    MidiInputCallback(h.e, kind, 0, 0xF8, nullptr);
    EXPECT_EQ(h.e.AutoResetCountdown, 7) << kind;
  }
}

struct Requeued {
  std::vector<std::pair<int, SysExBuffer*>> calls;
  // A static function, so it fits the engine's plain hook pointer; u brings back the recorder that
  // was stored in RequeueSysExUser.
  static void Hook(void* u, int port, SysExBuffer* b) {
    static_cast<Requeued*>(u)->calls.emplace_back(port, b);
  }
};

TEST(MidiInput, SysExBuffersAreRecognisedAndGivenBack) {
  EngineHarness h;
  Requeued rq;
  h.e.RequeueSysEx = &Requeued::Hook;
  h.e.RequeueSysExUser = &rq;
  std::vector<std::uint8_t> block(kSysExBlockSize, 0);
  SysExBuffer buf;
  // The buffer merely points into the block, so the block has to stay alive and must not be
  // resized while the engine uses it.
  buf.data = block.data();
  buf.bufferLength = kSysExBufferLength;

  // Empty buffer (port being reset): not handed back.
  MidiInputCallback(h.e, kMimLongData, 0, 0, &buf);
  EXPECT_TRUE(rq.calls.empty());

  // Unknown message: handed back, nothing else.
  const std::uint8_t junk[] = {0xF0, 0x01, 0x02, 0xF7};
  std::memcpy(block.data(), junk, sizeof junk);
  // Tells the callback how much of the block is valid; the bytes after it are left over from the
  // vector's initial fill.
  buf.bytesRecorded = sizeof junk;
  MidiInputCallback(h.e, kMimLongData, 1, 0, &buf);
  ASSERT_EQ(rq.calls.size(), 1u);
  EXPECT_EQ(rq.calls[0], (std::pair<int, SysExBuffer*>{1, &buf}));
  EXPECT_FALSE(h.e.EffectsDirty);
  EXPECT_TRUE(h.Take().empty());

  // GM system on: all channels reset, volumes re-sent, effects marked dirty.
  const std::uint8_t gmOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  std::memcpy(block.data(), gmOn, sizeof gmOn);
  buf.bytesRecorded = sizeof gmOn;
  MidiInputCallback(h.e, kMimLongData, 0, 0, &buf);
  EXPECT_EQ(rq.calls.size(), 2u);
  EXPECT_TRUE(h.e.EffectsDirty);
  const Events ev = h.Take();
  // Both counts must reach 32, one for each channel of the two ports, although the message itself
  // arrived on port 0.
  int volumes = 0, soundOffs = 0;
  for (const auto& x : ev) {
    volumes += x.event == kEventVolume && x.param == 100;
    soundOffs += x.event == kEventSoundOff;
  }
  EXPECT_EQ(volumes, 32);
  EXPECT_EQ(soundOffs, 32);

  // One-port mode: a buffer from port 1 is given back but not acted on.
  EngineHarness one(15);
  one.e.RequeueSysEx = &Requeued::Hook;
  one.e.RequeueSysExUser = &rq;
  // The buffer still holds the GM message, so a reset would show up here if port 1 were acted on.
  // It must be handed back all the same, or the input would lose a buffer with each ignored
  // message.
  MidiInputCallback(one.e, kMimLongData, 1, 0, &buf);
  EXPECT_EQ(rq.calls.size(), 3u);
  EXPECT_TRUE(one.Take().empty());
  EXPECT_FALSE(one.e.EffectsDirty);
}

}  // namespace
}  // namespace tavik
