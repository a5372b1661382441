// Channel state operations, resets, drum maps, master volume, the played list and notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/engine_harness.h"

namespace tavik {
namespace {

// The common part of a channel reset, with neutral reverb (send 40, no global add) and chorus.
Events CommonReset(int ch, int reverb = 40, int chorus = 0) {
  // The inputs are run-time ints, and brace initialisation rejects a narrowing conversion to the
  // unsigned event value, so the casts are needed.
  const auto c = static_cast<std::uint32_t>(reverb), ch2 = static_cast<std::uint32_t>(chorus);
  // Order matters, because callers compare whole vectors. The eighteen entries here are the 18u in
  // the size check of the drum reset test.
  return {{ch, 16, 0},  {ch, 18, 0},   {ch, 10, 0},       {ch, 5, 2},   {ch, 13, 64},
          {ch, 23, c},  {ch, 24, ch2}, {ch, 22, 0},       {ch, 60, 0},  {ch, 7, 8192},
          {ch, 8, 64},  {ch, 17, 0},   {ch, 28, 64},      {ch, 29, 64}, {ch, 27, 64},
          {ch, 25, 64}, {ch, 26, 64},  {ch, 0x10001, 100}};
}

// Builds the eight per-key events for all 128 keys, key by key. The key sits in the low byte and
// the value above it: key 36 with event 57 and value 127 gives 36 + 127 * 256 = 32548.
Events DrumKeys(int ch) {
  Events out;
  for (std::uint32_t k = 0; k < 128; ++k) {
    // Only the first element names std::pair, which fixes the type that the bare braces after it
    // take. The order in this list is the order expected within each key.
    for (auto [event, value] : {std::pair{57u, 127u},
                                {55u, 64u},
                                {56u, 64u},
                                {51u, 64u},
                                {50u, 64u},
                                {53u, 128u},
                                {54u, 128u},
                                {52u, 128u}})
      out.push_back({ch, event, k + value * 256});
  }
  return out;
}

TEST(ChannelState, StartValues) {
  Engine e;
  // For both selectors -1 stands for no selection. Parameter number 0 is a valid choice, so zero
  // could not serve.
  EXPECT_EQ(e.RpnSelect[5], -1);
  EXPECT_EQ(e.NrpnSelect[31], -1);
  EXPECT_EQ(e.DefaultDrumMapNumber[0], 1);
  EXPECT_TRUE(e.PresetChanged[12]);
  EXPECT_EQ(e.VelocityMap[77], 77);
  EXPECT_EQ(GetDrumMapString(e), kDefaultDrumMap);
  EXPECT_EQ(e.PlayedPresetCount.load(), 0);
}

TEST(ChannelState, DrumChannelResetSendsTheExactSequence) {
  EngineHarness h;
  h.Supply({0, 128});
  h.e.DrumChannel[9] = true;
  h.e.ProgramNumber[9] = 40;
  // Gives the reset held-note state to clear. SetKeyVelocity also keeps the channel total in step,
  // which the ASSERT below confirms before the reset runs.
  h.e.KeyNoteCount[9][36] = 3;
  SetKeyVelocity(h.e, 9, 36, 50);
  ASSERT_EQ(h.e.VelocitySum[9], 50);
  // The delay send is read back from Dsp further down, as it has no entry in the expected event
  // sequence.
  h.e.Dsp.SetChannelDelaySend(9, 100);
  ResetChannel(h.e, 9);
  const Events got = h.Take();
  // 18 common events, 2 for the drum flag and program, 1024 for the keys and 6 for the preset make
  // 1050. A wrong count stops the test before the long comparison.
  ASSERT_EQ(got.size(), 18u + 2 + 8 * 128 + 6);
  EXPECT_EQ(got,
            Concat({CommonReset(9), {{9, 6, 1}, {9, 2, 0}}, DrumKeys(9), PresetEvents(9, 100)}));
  // A drum channel goes back to program 0, unlike a melodic one, which keeps its program. The key
  // is then 128 * 256 + 0 = 32768, since drum kits are filed under bank 128.
  EXPECT_EQ(h.e.ProgramNumber[9], 0);
  EXPECT_EQ(h.e.PresetKey[9], 32768);
  EXPECT_EQ(h.e.KeyNoteCount[9][36], 0);
  EXPECT_EQ(h.e.VelocitySum[9], 0);
  EXPECT_EQ(h.e.Dsp.ChannelDelay[9].send, 0);
  EXPECT_TRUE(h.e.PlayedPresetsChanged);
}

TEST(ChannelState, MelodicResetKeepsTheProgramAndRestoresTheTables) {
  EngineHarness h;
  h.Supply({0});
  h.e.ProgramNumber[3] = 19;
  h.e.BankSelect[3] = 8;
  h.e.EffectiveBank[3] = 8;
  h.e.RpnSelect[3] = 2;
  // A stale send of 0 would give a reverb event of 64 instead of 83, so the expected sequence also
  // shows that the send is restored before the reverb event is derived from it.
  h.e.ReverbSend[3] = 0;
  h.e.CutoffValue[3] = 10;
  h.e.SustainCount[3] = 4;
  h.e.PresetChanged[3] = false;
  h.e.GlobalReverbAdd = 64;
  ResetChannel(h.e, 3);
  // Reverb derives from the restored send: 64 + 40 * 63 / 127 = 83.
  EXPECT_EQ(h.Take(), Concat({CommonReset(3, 83), {{3, 6, 0}}, PresetEvents(3, 100)}));
  EXPECT_EQ(h.e.ProgramNumber[3], 19);
  // The key is bank * 256 + program. The bank must be back at 0 before the preset is resolved:
  // with bank 8 left in place the key would be 8 * 256 + 19 = 2067.
  EXPECT_EQ(h.e.PresetKey[3], 19);
  EXPECT_EQ(h.e.BankSelect[3], 0);
  EXPECT_EQ(h.e.RpnSelect[3], -1);
  EXPECT_EQ(h.e.CutoffValue[3], 64);
  EXPECT_EQ(h.e.SustainCount[3], 0);
  EXPECT_TRUE(h.e.PresetChanged[3]);
}

TEST(ChannelState, ApplyChannelPresetFallbacksAndInstrumentSettings) {
  EngineHarness h;
  // The outer index is the bank, with 128 for drum kits, hence 129 entries. A cell of 0 means that
  // the preset does not exist, so only kit 0 is present in the drum bank.
  std::vector<std::vector<std::int16_t>> rows(129);
  rows[0].assign(128, 1);
  rows[128].assign(128, 0);
  rows[128][0] = 2;
  h.e.Mods.SetPresetRows(rows, 2);
  h.e.Mods.SetModVolume(0, 7, 150);
  // An attack of 0 is a real setting and must reach the synth as 0, not be mistaken for an unset
  // one, whose neutral value is 64.
  h.e.Mods.SetModAttack(0, 7, 0);
  h.e.Mods.SetModCutOff(0, 7, 32);
  h.e.Mods.SetModResonance(0, 7, 100);
  h.e.EffectiveBank[2] = 9;  // not in the group: bank 0, same program
  h.e.ProgramNumber[2] = 7;
  ApplyChannelPreset(h.e, 2);
  EXPECT_EQ(h.e.PresetKey[2], 7);
  EXPECT_EQ(h.Take(), PresetEvents(2, 150, 0, 64, 64, 22, 100));

  h.e.DrumChannel[9] = true;  // a missing kit falls back to kit 0
  h.e.ProgramNumber[9] = 48;
  ApplyChannelPreset(h.e, 9);
  // Kit 48 would have had key 32768 + 48 = 32816. The fallback stores the key of the kit really
  // used, so later refreshes by key find this channel.
  EXPECT_EQ(h.e.PresetKey[9], 32768);

  h.e.Mods.SetPresetRows({}, 0);  // nothing loaded: no mix level, defaults
  ApplyChannelPreset(h.e, 2);
  EXPECT_EQ(h.e.PresetKey[2], -1);
  // The events of channel 9 and of the first call without presets are still recorded. They are
  // dropped, and the preset is applied again so that the comparison sees a single call.
  h.Take();
  ApplyChannelPreset(h.e, 2);
  EXPECT_EQ(h.Take(), PresetEvents(2, -1));
}

TEST(ChannelState, SinglePlaySilencesEveryOtherPreset) {
  EngineHarness h(15);
  h.Supply({0, 128});
  // One program per channel makes the preset keys distinct, so the refresh of preset 5 below can
  // match channel 5 alone.
  for (int ch = 0; ch < 16; ++ch) h.e.ProgramNumber[ch] = ch;
  h.e.SinglePlay = true;
  ApplyAllChannelPresets(h.e);  // no preset chosen: all silent
  int mixEvents = 0;
  for (const auto& ev : h.Take()) {
    // Applying a preset also sends other events, which single play leaves out of this check.
    if (ev.event != kEventMixLevel) continue;
    ++mixEvents;
    EXPECT_EQ(ev.param, 0u) << ev.channel;
    EXPECT_LT(ev.channel, 16);
  }
  // Without this count the loop would pass even if no mix level had been sent.
  EXPECT_EQ(mixEvents, 16);
  h.e.SinglePlayPreset = 5;
  h.e.Mods.SetModVolume(0, 5, 120);
  RefreshPresetMixLevel(h.e, 5);
  EXPECT_EQ(h.Take(), (Events{{5, kEventMixLevel, 120}}));
  // With single play off, a preset that was silenced gets its own level again, here the default of
  // 100.
  h.e.SinglePlay = false;
  RefreshPresetMixLevel(h.e, 4);
  EXPECT_EQ(h.Take(), (Events{{4, kEventMixLevel, 100}}));
}

TEST(ChannelState, RefreshSendsOneValueToChannelsOfThatPresetWithinLastChannel) {
  EngineHarness h(15);
  h.Supply({0});
  // Writes the keys directly, without resolving presets. Eight of the 32 channels hold key 9, but
  // only 0, 4, 8 and 12 lie within the last channel, 15.
  for (int ch = 0; ch < 32; ++ch) h.e.PresetKey[ch] = (ch % 4 == 0) ? 9 : 1;
  h.e.Mods.SetModAttack(0, 9, 100);
  h.e.Mods.SetModDecay(0, 9, 10);
  // The channel's own attack takes part in the value sent: channel 4 gets 0 where the others get
  // 100. Its decay is untouched, so the decay refresh gives all four the same 10.
  h.e.AttackValue[4] = 0;
  RefreshPresetAttack(h.e, 9);
  EXPECT_EQ(h.Take(), (Events{{0, 28, 100}, {4, 28, 0}, {8, 28, 100}, {12, 28, 100}}));
  RefreshPresetDecay(h.e, 9);
  EXPECT_EQ(h.Take(), (Events{{0, 29, 10}, {4, 29, 10}, {8, 29, 10}, {12, 29, 10}}));
  RefreshPresetRelease(h.e, 9);
  RefreshPresetCutoff(h.e, 9);
  RefreshPresetResonance(h.e, 9);
  const Events ev = h.Take();
  // Three refreshes of four channels each give 12 events, collected in one Take.
  EXPECT_EQ(ev.size(), 12u);
  EXPECT_TRUE(std::all_of(ev.begin(), ev.end(), [](auto& x) { return x.channel % 4 == 0; }));
}

TEST(PlayedPresets, RecordsEachPresetOnceInOrderHeard) {
  EngineHarness h;
  h.Supply({0});
  h.Short(0xC0, 5, 0);
  h.Short(0x90, 60, 4);  // too soft to count
  EXPECT_EQ(PlayedPresetList(h.e).size(), 0u);
  // The mark means that the channel's preset has not been recorded yet. A soft note leaves it set,
  // so the next louder note can still record the preset.
  EXPECT_TRUE(h.e.PresetChanged[0]);
  h.Short(0x90, 60, 64);
  EXPECT_FALSE(h.e.PresetChanged[0]);
  h.Short(0xC1, 9, 0);
  h.Short(0x91, 60, 64);
  h.Short(0xC2, 5, 0);  // already listed: stays marked, list unchanged
  h.Short(0x92, 60, 64);
  EXPECT_TRUE(h.e.PresetChanged[2]);
  EXPECT_EQ(PlayedPresetList(h.e), (std::vector<std::int32_t>{5, 9}));
  // Lowered by hand, so that the next check can only pass if clearing the list raises the flag
  // itself.
  h.e.PlayedPresetsChanged = false;
  ClearPlayedPresets(h.e);
  EXPECT_TRUE(h.e.PlayedPresetsChanged);
  EXPECT_TRUE(h.e.PresetChanged[0]);
  EXPECT_TRUE(PlayedPresetList(h.e).empty());
  // Clearing marked the channels again, so preset 5 is listed anew from a note alone, with no new
  // program change.
  h.Short(0x90, 61, 64);
  EXPECT_EQ(PlayedPresetList(h.e), (std::vector<std::int32_t>{5}));
  // A channel without a resolvable preset records nothing and stays marked.
  h.e.Mods.SetPresetRows({}, 0);
  h.Short(0xC3, 1, 0);
  h.Short(0x93, 60, 64);
  EXPECT_TRUE(h.e.PresetChanged[3]);
  EXPECT_EQ(PlayedPresetList(h.e).size(), 1u);
}

TEST(PlayedPresets, HoldsEveryPossibleKey) {
  EngineHarness h;
  h.Supply({});
  std::vector<std::vector<std::int16_t>> rows(129, std::vector<std::int16_t>(128, 1));
  h.e.Mods.SetPresetRows(rows, 1);
  // 128 banks of 128 programs and then 128 drum kits make 16384 + 128 = 16512 distinct keys. The
  // list has to take them all and end up exactly full.
  for (int bank = 0; bank < 128; ++bank) {
    h.e.EffectiveBank[0] = bank;
    for (int p = 0; p < 128; ++p) {
      h.e.ProgramNumber[0] = p;
      RecordPlayedPreset(h.e, 0);
    }
  }
  // The bank is still 127 from the loop above. The drum flag alone must move the key to bank 128,
  // or these calls would repeat keys already listed.
  h.e.DrumChannel[0] = true;
  for (int p = 0; p < 128; ++p) {
    h.e.ProgramNumber[0] = p;
    RecordPlayedPreset(h.e, 0);
  }
  const auto list = PlayedPresetList(h.e);
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kPlayedPresetCapacity));
  EXPECT_EQ(list.back(), 128 * 256 + 127);
}

TEST(Reset, ResetChannelsReloadsOnlyThePortsDrumFlagsButResetsAll) {
  EngineHarness h;
  // Only character 31 is set, so a reload for port 1 clears channel 25 and sets channel 31, while
  // channel 9 on port 0 keeps its flag.
  SetDrumMapString(h.e, "00000000000000000000000000000001");
  h.e.DrumChannel[9] = true;  // as a GS message left it
  h.e.SysExMasterVolume = 20;
  ResetChannels(h.e, 1, true);
  EXPECT_TRUE(h.e.DrumChannel[9]);
  EXPECT_FALSE(h.e.DrumChannel[25]);
  EXPECT_TRUE(h.e.DrumChannel[31]);
  EXPECT_EQ(h.e.SysExMasterVolume, 127);
  const Events ev = h.Take();
  int soundOffs = 0;
  for (const auto& x : ev) soundOffs += x.event == kEventSoundOff;
  // Sound off goes to all 32 channels, although the call names port 1 only.
  EXPECT_EQ(soundOffs, 32);
  // The master volume has to come last and be computed from the restored 127, not from the 20 set
  // above: (127 + 1) * 100 - 1 = 12799.
  EXPECT_EQ(ev.back(), (RecordedEvent{0, kEventMasterVolume, 128 * 100 - 1}));
  EXPECT_EQ(h.Notes(), (std::vector<std::pair<int, int>>{{2, -2}, {5, 127}}));

  h.e.DrumChannel[3] = true;
  ResetChannels(h.e, 0, false);  // flags kept
  EXPECT_TRUE(h.e.DrumChannel[3]);
  // Port -1 reloads the flags of both ports. The stored map has zeros at 3 and 9, so both channels
  // become melodic.
  ResetChannels(h.e, -1, true);
  EXPECT_FALSE(h.e.DrumChannel[3]);
  EXPECT_FALSE(h.e.DrumChannel[9]);
}

TEST(Reset, OnePortModeNeverTouchesChannels16To31) {
  EngineHarness h(15);
  h.Supply({0, 128});
  h.e.DrumChannel[25] = false;
  FullReset(h.e);
  ApplyAllChannelPresets(h.e);
  ApplyDrumMapString(h.e, "11111111111111111111111111111111");
  ResetChannelVolumes(h.e);
  // Drops the events of the steps above, so that the check below judges the refreshes alone.
  h.Take();
  // Channels 16-31 hold the same preset as channel 0: a refresh of that preset that looked past
  // channel 15 would reach them.
  ASSERT_GE(h.e.PresetKey[0], 0);
  for (int ch = 16; ch < 32; ++ch) h.e.PresetKey[ch] = h.e.PresetKey[0];
  for (int ch = 0; ch < 32; ++ch) RefreshPresetMixLevel(h.e, h.e.PresetKey[ch]);
  const auto refreshed = h.Take();
  EXPECT_FALSE(refreshed.empty());
  for (const auto& ev : refreshed) ASSERT_LT(ev.channel, 16);
  EXPECT_FALSE(h.e.DrumChannel[25]);  // the default map would make 25 a drum channel
  EXPECT_TRUE(h.e.DrumChannel[15]);
}

TEST(Reset, MasterVolume) {
  // The value sent is (sysex + 1) * scale - 1, held at 0 or above: 128 * 100 - 1 = 12799 and 1 *
  // 128 - 1 = 127, while a scale of 0 would give -1 and sends 0. The notification carries the
  // unscaled SysEx volume.
  struct {
    int sysex, scale;
    std::uint32_t sent;
  } cases[] = {{127, 128, 16383}, {127, 100, 12799}, {0, 128, 127}, {127, 0, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    EngineHarness h;
    h.e.SysExMasterVolume = c.sysex;
    h.e.MasterScale = c.scale;
    ApplyMasterVolume(h.e);
    EXPECT_EQ(h.Take(), (Events{{0, 9, c.sent}})) << c.sysex << " " << c.scale;
    EXPECT_EQ(h.Notes(), (std::vector<std::pair<int, int>>{{5, c.sysex}}));
  }
}

TEST(Reset, FullResetRestoresDrumMapsVolumesAndCompacts) {
  EngineHarness h;
  h.e.DefaultDrumMapNumber[10] = 2;
  h.e.DefaultDrumMapNumber[26] = 2;
  for (int ch = 0; ch < 32; ++ch) h.e.DrumMapNumber[ch] = 1;  // a GS message moved them
  int reloads = 0;
  h.e.ReloadSoundFontUser = &reloads;
  // The callback is a plain function pointer, so the lambda captures nothing and reaches the
  // counter through the user pointer.
  h.e.ReloadSoundFont = [](void* u) { ++*static_cast<int*>(u); };
  h.e.LoadingType = 1;
  h.e.UnloadWithReset = true;
  FullReset(h.e);
  EXPECT_EQ(h.e.DrumMapNumber[10], 2);
  EXPECT_EQ(h.e.DrumMapNumber[26], 2);
  EXPECT_EQ(h.e.DrumMapNumber[9], 1);
  EXPECT_TRUE(h.e.DrumChannel[9]);
  EXPECT_TRUE(h.e.DrumChannel[25]);
  EXPECT_EQ(reloads, 1);
  const Events ev = h.Take();
  ASSERT_GE(ev.size(), 32u);
  // The channel volumes are the last 32 events, in channel order, so nothing sent earlier in the
  // reset can override them.
  for (int ch = 0; ch < 32; ++ch) EXPECT_EQ(ev[ev.size() - 32 + ch], (RecordedEvent{ch, 12, 100}));
  EXPECT_EQ(h.synth.TakeCalls(), (std::vector<std::string>{"FontCompact 0"}));

  // With these two settings there is neither a compaction nor a reload: the call log stays empty
  // and the counter stays at 1.
  h.e.LoadingType = 2;
  h.e.UnloadWithReset = false;
  FullReset(h.e);
  EXPECT_TRUE(h.synth.TakeCalls().empty());
  EXPECT_EQ(reloads, 1);
}

TEST(Reset, AutoResetOncePerSilenceAndNotWhileANoteSounds) {
  EngineHarness h;
  h.e.AutoResetEnabled = true;
  h.e.AutoResetTicks = 20;
  h.Short(0xF8);  // any message arms it
  int resets = 0;
  for (int tick = 0; tick < 100; ++tick) resets += AutoResetTick(h.e);
  EXPECT_EQ(resets, 1);
  // The countdown runs on below zero after the reset. That is what keeps the remaining ticks from
  // resetting again until a message arms it anew.
  EXPECT_LT(h.e.AutoResetCountdown, 0);

  h.Short(0x90, 60, 100);  // a note whose note-off never comes
  resets = 0;
  for (int tick = 0; tick < 100; ++tick) resets += AutoResetTick(h.e);
  EXPECT_EQ(resets, 0);

  h.Short(0x80, 60, 0);
  h.e.AutoResetEnabled = false;  // off: counts down, never resets
  for (int tick = 0; tick < 100; ++tick) resets += AutoResetTick(h.e);
  EXPECT_EQ(resets, 0);
  // The note-off armed the countdown at 20, and 100 ticks of one each bring it to 20 - 100 = -80.
  EXPECT_EQ(h.e.AutoResetCountdown, -80);
}

TEST(Reset, AutoResetCountdownStopsAtTheBottom) {
  Engine e;
  // The first tick reaches INT32_MIN and the second must leave it there, since decrementing
  // further would be signed overflow, which is undefined.
  e.AutoResetCountdown = INT32_MIN + 1;
  AutoResetTick(e);
  AutoResetTick(e);
  EXPECT_EQ(e.AutoResetCountdown, INT32_MIN);
}

TEST(DrumMap, ApplyDrumMapStringChangesOnlyWhatDiffers) {
  EngineHarness h;
  h.Supply({0, 128});
  h.e.DrumChannel[9] = true;
  h.e.ProgramNumber[9] = 16;
  h.e.ProgramNumber[1] = 3;
  // Nine "keep" characters, then "0": channel 9 becomes melodic.
  ApplyDrumMapString(h.e, "2222222220");
  // The program survives the change of kind: 16 was a drum kit and is now melodic program 16, so
  // the key becomes plain 16.
  EXPECT_EQ(h.Take(), Concat({{{9, 6, 0}, {9, 2, 16}}, PresetEvents(9, 100)}));
  EXPECT_FALSE(h.e.DrumChannel[9]);
  EXPECT_EQ(h.e.PresetKey[9], 16);
  EXPECT_TRUE(h.e.EffectsDirty);
  ApplyDrumMapString(h.e, "2222222220");  // already melodic: nothing
  EXPECT_TRUE(h.Take().empty());
  ApplyDrumMapString(h.e, "01");  // any character but "0" makes a drum channel
  // Channel 0 is already melodic, so its "0" sends nothing, and channels past the end of the
  // string are left alone.
  EXPECT_EQ(h.Take(), Concat({{{1, 6, 1}, {1, 2, 3}}, PresetEvents(1, 100)}));
  EXPECT_EQ(h.e.PresetKey[1], 32768 + 3);
  EXPECT_EQ(GetDrumMapString(h.e), kDefaultDrumMap);  // the stored map is not changed
}

TEST(DrumMap, StoredMapShorterThan32GivesTheDefault) {
  Engine e;
  SetDrumMapString(e, "1111111111111111111111111111111");
  EXPECT_EQ(GetDrumMapString(e), kDefaultDrumMap);
  // A longer string is accepted and cut to its first 32 characters.
  SetDrumMapString(e, "1000000000000000000000000000000000000");
  EXPECT_EQ(GetDrumMapString(e), "10000000000000000000000000000000");
}

TEST(Notify, QueueKeepsOrderAndDropsWhenFull) {
  Engine e;
  for (int i = 0; i < static_cast<int>(NotifyQueue::kCapacity); ++i)
    ASSERT_TRUE(PostNotify(e, 3, i));
  // A full queue refuses the new entry and counts it. It does not overwrite the oldest, which is
  // why values from 0 upwards come out complete below.
  EXPECT_FALSE(PostNotify(e, 4, 0));
  EXPECT_EQ(e.Notifications.Dropped(), 1u);
  int code, value;
  for (int i = 0; i < static_cast<int>(NotifyQueue::kCapacity); ++i) {
    ASSERT_TRUE(PollNotify(e, code, value));
    EXPECT_EQ(value, i);
  }
  EXPECT_FALSE(PollNotify(e, code, value));
  // An emptied queue must accept entries again after having been full.
  EXPECT_TRUE(PostNotify(e, 2, -2));
  ASSERT_TRUE(PollNotify(e, code, value));
  EXPECT_EQ(std::pair(code, value), std::pair(2, -2));
}

}  // namespace
}  // namespace tavik
