// Lock, mute and solo per channel, and the channel snapshot's reading of the engine's state.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/engine_harness.h"
#include "engine/channel_snapshot.h"
#include "engine/sysex.h"

namespace tavik {
namespace {

constexpr const char* kXgOn = "F0 43 10 4C 00 00 7E 00 F7";
constexpr const char* kGmOn = "F0 7E 7F 09 01 F7";
constexpr const char* kGsReset = "F0 41 10 42 12 40 00 7F 00 41 F7";
// GS "use for rhythm part" of part 2 (channel 1): drum map 1; and back to melodic (0).
constexpr const char* kCh1Drums = "F0 41 10 42 12 40 12 15 01 18 F7";
constexpr const char* kCh1Melodic = "F0 41 10 42 12 40 12 15 00 19 F7";

struct LockHarness : EngineHarness {
  LockHarness() { Supply({0, 8, 127, 128}); }
  void SysEx(const std::string& hex) {
    std::vector<std::uint8_t> m;
    std::istringstream in(hex);
    std::string b;
    while (in >> b) m.push_back(static_cast<std::uint8_t>(std::stoi(b, nullptr, 16)));
    FillSysExBuffer(buffers[0], m.data(), m.size());
    MidiInputCallback(e, kMimLongData, 0, 0, &buffers[0]);
  }
  ChannelRow Row(int ch) {
    ChannelSnapshot s;
    TakeChannelSnapshot(e, s);
    return s.rows[ch];
  }
  SysExPortBuffers buffers;
};

TEST(ChannelLock, KeepsBankProgramAndKindThroughTheStream) {
  // Each step is what a song might do to a locked channel; the preset and kind stay.
  const struct {
    const char* what;
    void (*step)(LockHarness&);
  } kSteps[] = {
      {"program change", [](LockHarness& h) { h.Short(0xC1, 40); }},
      {"bank select + program",
       [](LockHarness& h) {
         h.Short(0xB1, 0, 0);
         h.Short(0xC1, 3);
       }},
      {"GM on", [](LockHarness& h) { h.SysEx(kGmOn); }},
      {"GS reset", [](LockHarness& h) { h.SysEx(kGsReset); }},
      {"GS drum part", [](LockHarness& h) { h.SysEx(kCh1Drums); }},
      {"XG drum bank",
       [](LockHarness& h) {
         h.SysEx(kXgOn);
         h.Short(0xB1, 0, 127);
         h.Short(0xC1, 0);
       }},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.what);
    LockHarness h;
    h.Short(0xB1, 0, 8);
    h.Short(0xC1, 5);
    SetChannelLock(h.e, 1, true);
    h.Take();
    s.step(h);
    EXPECT_EQ(h.e.PresetKey[1], 8 * 256 + 5);
    EXPECT_FALSE(h.e.DrumChannel[1]);
    EXPECT_TRUE(h.e.Locked[1]);  // resets do not unlock
    for (const RecordedEvent& ev : h.Take())
      if (ev.channel == 1 && (ev.event == kEventProgram || ev.event == kEventBank)) {
        // Only the locked values are ever (re)sent.
        EXPECT_EQ(ev.param, ev.event == kEventProgram ? 5u : 8u) << ev.event;
      }
  }
}

TEST(ChannelLock, LockedDrumChannelKeepsItsKitAndKindWhileItsMapFollows) {
  LockHarness h;
  h.Short(0xC9, 16);  // channel 10 on drum map 1: kit 16
  SetChannelLock(h.e, 9, true);
  h.SysEx(kCh1Drums);  // channel 2 joins map 1
  h.Short(0xC1, 25);   // a kit change on map 1 reaches channel 2 but not the locked 10
  EXPECT_EQ(h.e.PresetKey[1], 128 * 256 + 25);
  EXPECT_EQ(h.e.PresetKey[9], 128 * 256 + 16);
  h.SysEx(kGmOn);
  EXPECT_TRUE(h.e.DrumChannel[9]);
  EXPECT_EQ(h.e.PresetKey[9], 128 * 256 + 16);
  EXPECT_FALSE(h.e.DrumChannel[1]);  // unlocked: the map decides again
}

TEST(ChannelLock, UnlockedChannelFollowsTheStreamAgainAndFontChangesResolveTheLock) {
  LockHarness h;
  h.Short(0xB1, 0, 8);
  h.Short(0xC1, 5);
  SetChannelLock(h.e, 1, true);
  h.Short(0xC1, 7);
  EXPECT_EQ(h.Row(1).program, 7);  // shown as received
  EXPECT_EQ(h.Row(1).askedProgram, 5);
  h.Supply({0, 128});  // fonts without bank 8: the locked 8:5 falls back through the new fonts
  ApplyAllChannelPresets(h.e);
  EXPECT_EQ(h.e.PresetKey[1], 5);
  EXPECT_EQ(h.Row(1).rule, PresetRule::kBankFallback);
  h.Supply({0, 8, 128});
  ApplyAllChannelPresets(h.e);
  EXPECT_EQ(h.e.PresetKey[1], 8 * 256 + 5);
  SetChannelLock(h.e, 1, false);
  h.Short(0xC1, 7);
  EXPECT_EQ(h.e.PresetKey[1], 8 * 256 + 7);
}

TEST(ChannelMuteSolo, GatesFollowMuteAndSoloOnSeveralChannels) {
  LockHarness h;
  auto gates = [&] {
    std::string s;
    for (const RecordedEvent& ev : h.Take())
      if (ev.event == kEventGate)
        s += std::to_string(ev.channel) + ":" + std::to_string(ev.param) + " ";
    return s;
  };
  SetChannelMute(h.e, 3, true);
  EXPECT_EQ(gates(), "3:0 ");
  SetChannelSolo(h.e, 0, true);
  std::string expect;
  for (int ch = 1; ch < 32; ++ch)
    if (ch != 3) expect += std::to_string(ch) + ":0 ";
  EXPECT_EQ(gates(), expect);
  SetChannelSolo(h.e, 5, true);  // solo on two
  EXPECT_EQ(gates(), "5:1 ");
  SetChannelSolo(h.e, 3, true);  // soloed and muted: mute wins
  EXPECT_EQ(gates(), "");
  SetChannelSolo(h.e, 0, false);
  SetChannelSolo(h.e, 5, false);
  SetChannelSolo(h.e, 3, false);
  expect = "0:0 5:0 ";  // while 3 is still soloed (and muted), then everything but muted 3
  for (int ch = 0; ch < 32; ++ch)
    if (ch != 3) expect += std::to_string(ch) + ":1 ";
  EXPECT_EQ(gates(), expect);
}

TEST(ChannelSnapshot, ReadsModeDrumSourceRuleAndControllers) {
  LockHarness h;
  EXPECT_EQ(h.Row(0).mode, kModeNone);
  h.SysEx(kGsReset);
  EXPECT_EQ(h.Row(0).mode, kModeGs);
  h.SysEx(kCh1Drums);
  EXPECT_EQ(h.Row(1).drumBy, DrumSource::kSysEx);
  EXPECT_EQ(h.Row(9).drumBy, DrumSource::kDrumMap);
  h.SysEx(kCh1Melodic);
  EXPECT_EQ(h.Row(1).drumBy, DrumSource::kNotDrum);
  h.SysEx(kXgOn);
  EXPECT_EQ(h.Row(0).mode, kModeXg);
  h.Short(0xB2, 0, 127);
  h.Short(0xC2, 0);
  EXPECT_EQ(h.Row(2).drumBy, DrumSource::kXgBank);
  h.SysEx(kGmOn);
  EXPECT_EQ(h.Row(0).mode, kModeGm);
  EXPECT_EQ(h.Row(2).drumBy, DrumSource::kNotDrum);

  h.Short(0xB0, 0, 5);   // bank 5 is missing: bank 0
  h.Short(0xB0, 32, 3);  // LSB shown as received
  h.Short(0xC0, 10);
  h.Short(0xC9, 40);  // kit 40 is there
  h.Short(0xB0, 7, 90);
  h.Short(0xB0, 11, 80);
  h.Short(0xB0, 10, 20);
  h.Short(0xB0, 64, 127);
  h.Short(0xB0, 101, 0);
  h.Short(0xB0, 100, 0);
  h.Short(0xB0, 6, 12);
  h.Short(0x90, 60, 100);
  h.Short(0x90, 64, 100);
  const ChannelRow r = h.Row(0);
  EXPECT_EQ(r.rule, PresetRule::kBankFallback);
  EXPECT_EQ(r.askedBank, 5);
  EXPECT_EQ(r.presetKey, 10);
  EXPECT_EQ(r.bankLsb, 3);
  EXPECT_EQ(std::vector<int>({r.volume, r.expression, r.pan, r.bendRange, r.heldNotes}),
            std::vector<int>({90, 80, 20, 12, 2}));
  EXPECT_TRUE(r.sustain);
  EXPECT_EQ(h.Row(9).rule, PresetRule::kExact);

  h.e.Mods.SetModIndex(8, 5, kModDisabled);
  h.Short(0xB1, 0, 8);
  h.Short(0xC1, 5);
  EXPECT_EQ(h.Row(1).rule, PresetRule::kDisabled);
  EXPECT_EQ(h.Row(1).askedBank, 8);
  EXPECT_EQ(h.Row(1).presetKey, 5);

  std::vector<std::vector<std::int16_t>> rows(129);
  rows[0].assign(128, 1);
  rows[128].assign(128, 0);
  rows[128][0] = 2;  // the standard kit only
  h.e.Mods.SetPresetRows(rows, 2);
  h.Short(0xC9, 41);
  EXPECT_EQ(h.Row(9).rule, PresetRule::kKitFallback);
  EXPECT_EQ(h.Row(9).askedProgram, 41);
  EXPECT_EQ(h.Row(9).presetKey, 128 * 256);
}

}  // namespace
}  // namespace tavik
