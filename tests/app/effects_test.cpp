/*
 * Drives the effect unit through its handlers and checks what reaches the engine, its sound
 * processing settings and the recording synthesizer. Track bar changes are held in Controls and
 * mark the engine dirty; ApplyPendingEffects then sends the values that differ from
 * AppliedEffectValues. Other handlers, such as those of the macro presets, the boost and the front
 * panel, act at once. Taking the recorded events or calls also empties the record, so a check sees
 * what happened since the previous one, and the order of the steps within a test matters.
 */
#include "app/effects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/dsp.h"
#include "audio/recording_synth.h"
#include "common/temp_dir.h"
#include "engine/engine.h"
#include "settings/kvs.h"

namespace tavik {
namespace {

class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    e.synth = &synth;
    e.SynthStream = 1;
    // Channels up to LastChannel are served: with 15, the tests below expect 16 events or delays,
    // not 32.
    e.LastChannel = 15;
    synth.Clear();
  }
  std::string TempFile(const std::string& bytes) {
    const std::string path = dir / ("presets" + std::to_string(++files) + ".dat");
    // Binary mode keeps the line ends as given, which the parsing test depends on. The unnamed
    // stream closes at the end of the statement, so the file is complete when its path is
    // returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  RecordingSynth synth;
  Engine e;
  // The unit is built from the engine, so it must be declared after it; destruction then runs the
  // other way round.
  EffectUnit fx{e};
  test::TempDir dir;
  int files = 0;
};

using Events = std::vector<RecordedEvent>;

TEST_F(Effects, PendingTrackBarsSendOnlyWhatDiffers) {
  fx.TrackBarChange(kFxReverbTime, 3000);
  fx.TrackBarChange(kFxReverbTime, 2100);  // moved back before the tick
  fx.TrackBarChange(kFxChorusRate, 40);
  fx.TrackBarChange(kFxChorusRate, 50);
  fx.TrackBarChange(kFxReverbLevel, 999);  // limited to the range
  EXPECT_TRUE(e.EffectsDirty);
  EXPECT_EQ(fx.Controls.valueLabels[kFxChorusRate], "50");
  fx.ApplyPendingEffects();
  // Reverb level comes first although it was changed last: the order follows the bars, not the
  // changes. The time is missing because it is back at 2100, and the rate appears once with its
  // last value.
  EXPECT_EQ(synth.TakeEvents(), (Events{{0, kEventReverbLevel, 200}, {0, kEventChorusRate, 50}}));
  EXPECT_FALSE(e.EffectsDirty);
  EXPECT_EQ(fx.AppliedEffectValues[kFxChorusRate], 50);
  fx.ApplyPendingEffects();
  EXPECT_TRUE(synth.TakeEvents().empty());
}

TEST_F(Effects, MacroPresetSendsOneEventAndReadsBack) {
  fx.SelectReverbPreset(0);  // "Default" while the bars hold the defaults: nothing
  fx.ApplyPendingEffects();
  EXPECT_TRUE(synth.TakeEvents().empty());

  // What the synthesizer reports after the macro: level, time, delay, high cut, low cut.
  synth.SetEventValue(0, kEventReverbLevel, 64);
  synth.SetEventValue(0, kEventReverbTime, 9000);  // beyond the track bar: limited to 6000
  synth.SetEventValue(0, kEventReverbDelay, 12);
  synth.SetEventValue(0, kEventReverbHighCut, 33);
  synth.SetEventValue(0, kEventReverbLowCut, 4000);
  fx.SelectReverbPreset(5);  // "GS Hall 1"
  EXPECT_EQ(fx.Controls.reverbPreset, 5);
  EXPECT_EQ(fx.Controls.trackBars[kFxReverbTime], 6000);
  // The limited value is stored as applied too, so the difference between 9000 and 6000 does not
  // count as a pending change.
  EXPECT_EQ(fx.AppliedEffectValues[kFxReverbTime], 6000);
  EXPECT_EQ(fx.AppliedEffectValues[kFxReverbLevel], 64);
  fx.ApplyPendingEffects();
  EXPECT_EQ(synth.TakeEvents(), (Events{{0, kEventReverbMacro, 0x8003}}));

  // Back to "Default": the defaults are pending and sent at the next tick.
  fx.SelectReverbPreset(0);
  fx.ApplyPendingEffects();
  EXPECT_EQ(synth.TakeEvents(), (Events{{0, kEventReverbLevel, 100},
                                        {0, kEventReverbTime, 2100},
                                        {0, kEventReverbDelay, 171},
                                        {0, kEventReverbHighCut, 90},
                                        {0, kEventReverbLowCut, 2000}}));

  synth.SetEventValue(0, kEventChorusLevel, 20);
  fx.SelectChorusPreset(10);  // "XG Chorus 1 "
  fx.SelectChorusPreset(99);  // out of the list: "Default"
  EXPECT_EQ(fx.Controls.chorusPreset, 0);
  // Falling back to "Default" leaves the chorus values pending, and no tick follows here, so the
  // macro of entry 10 is the one event.
  EXPECT_EQ(synth.TakeEvents(), (Events{{0, kEventChorusMacro, 0x4100}}));
  EXPECT_STREQ(ChorusPresets[10].name, "XG Chorus 1 ");
}

TEST_F(Effects, DrumAdjustmentsResentOnDrumChannelsOnly) {
  for (int ch = 0; ch < 32; ++ch) {  // what window creation leaves: the start values
    e.AppliedDrumReverb[ch] = 0;
    e.AppliedDrumChorus[ch] = 0;
    e.AppliedDrumCutoff[ch] = 64;
    e.AppliedDrumResonance[ch] = 64;
  }
  e.DrumChannel[9] = true;
  e.DrumReverbAdd = 20;
  e.DrumCutoff = 70;
  // Set by hand, because the drum fields are written directly and not through a handler that would
  // set it.
  e.EffectsDirty = true;
  fx.ApplyPendingEffects();
  // Reverb and cutoff moved away from 0 and 64, so two events follow; chorus and resonance still
  // match. The events carry the channel's resulting level, while AppliedDrumReverb keeps the
  // adjustment, here 20.
  EXPECT_EQ(synth.TakeEvents(),
            (Events{{9, kEventReverb, static_cast<std::uint32_t>(ReverbLevel(e, 9))},
                    {9, kEventCutoff, static_cast<std::uint32_t>(CutoffLevel(e, 9))}}));
  EXPECT_EQ(e.AppliedDrumReverb[9], 20);
  EXPECT_EQ(e.AppliedDrumReverb[3], 0);
  fx.ApplyPendingEffects();
  EXPECT_TRUE(synth.TakeEvents().empty());
}

TEST_F(Effects, DelayPresetsInstallRemoveAndApplyParams) {
  // Selecting a preset installs or removes the delays at once, before any call of
  // ApplyPendingEffects.
  fx.SelectDelayPreset(0);
  for (int ch = 0; ch < 32; ++ch) EXPECT_EQ(e.Dsp.ChannelDelay[ch].dspHandle != 0, ch <= 15) << ch;
  fx.SelectDelayPreset(1);  // "Off"
  for (int ch = 0; ch < 32; ++ch) EXPECT_EQ(e.Dsp.ChannelDelay[ch].dspHandle.load(), 0u) << ch;
  EXPECT_EQ(fx.Controls.delayType, 0);
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayTime], 10);
  // The length in frames comes from this rate: 48000 * 10 / 1000 = 480.
  fx.SampleRate = 48000;
  fx.ApplyPendingEffects();
  EXPECT_EQ(e.Dsp.DelayType.load(), 0);
  EXPECT_EQ(e.Dsp.DelayLengthFrames.load(), 480);
  EXPECT_EQ(e.Dsp.DelayLevel.load(), 0);

  // A preset index beyond the list (a delay SysEx macro without a preset file) shows "Default".
  fx.SelectDelayPreset(7);
  EXPECT_EQ(fx.Controls.delayPreset, 0);
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayTime], 340);
  EXPECT_EQ(e.Dsp.ChannelDelay[3].dspHandle != 0, true);
  fx.cbDTypeChange(2);
  fx.ApplyPendingEffects();
  EXPECT_EQ(e.Dsp.DelayType.load(), 2);
  EXPECT_EQ(e.Dsp.DelayLengthFrames.load(), 48000 * 340 / 1000);
  EXPECT_FLOAT_EQ(e.Dsp.DelayFeedbackGain.load(), 0.35f);
}

TEST_F(Effects, PresetFileParsing) {
  const std::string path = TempFile(
      "DelayTime=20\r\n"  // before any header: changes "Off"
      "  [Echo A]  \r\n"
      "  DelayTime = 250  \r\n"
      "delaytype=1\r"         // a lone CR ends a line too
      "DelayLevel=abc\n"      // not a number: unchanged
      "DelayFeedBack=-5\r\n"  // not limited when read
      "Other=7\r\n"
      "junk line\r\n"
      "[Broken\r\n"  // no "]": the previous header's name
      "DelayType=9\r\n"
      "[]\r\n"
      "[X]Y]=3\r\n");
  fx.LoadDelayPresets(path);
  // Entries 0 and 1 are the built-in "Default" and "Off"; the four headers follow from 2 on,
  // making six.
  ASSERT_EQ(fx.DelayPresets.size(), 6u);
  EXPECT_EQ(fx.DelayPresets[1].DelayTime, 20);
  const TDelayPreset& a = fx.DelayPresets[2];
  EXPECT_EQ(a.Name, "Echo A");
  EXPECT_EQ(a.DelayTime, 250);
  EXPECT_EQ(a.DelayType, 1);
  EXPECT_EQ(a.DelayLevel, 100);
  EXPECT_EQ(a.DelayFeedBack, -5);
  EXPECT_EQ(fx.DelayPresets[3].Name, "Echo A");
  EXPECT_EQ(fx.DelayPresets[3].DelayType, 9);
  EXPECT_EQ(fx.DelayPresets[4].Name, "");
  // The name ends at the first "]", and the line counts as a header although it also holds "=".
  EXPECT_EQ(fx.DelayPresets[5].Name, "X");
  std::vector<std::string> names{"stale"};
  fx.FillDelayPresetNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Off", "Echo A", "Echo A", "", "X"}));

  // Out-of-range values are limited by the track bars; a type outside 0-3 selects none (off).
  fx.SelectDelayPreset(2);
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayFeedback], 0);
  fx.SelectDelayPreset(3);
  EXPECT_EQ(fx.Controls.delayType, -1);
  fx.ApplyPendingEffects();
  EXPECT_EQ(e.Dsp.DelayType.load(), -1);

  // A missing file drops the entries read before and leaves the two built-in ones.
  fx.LoadDelayPresets(path + ".missing");
  EXPECT_EQ(fx.DelayPresets.size(), 2u);
  std::string garbage(4096, '\0');
  // 151 is odd, so each block of 256 bytes holds every byte value once, line ends and brackets
  // included, and the content is the same whenever the test runs.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 151) % 256);
  fx.LoadDelayPresets(TempFile(garbage + "\r\n[\r\n=\r\n[[=]]\r\nDelayTime=\r\n"));
  // Past the garbage the reading is back in step: "[" opens an entry (no "]": the previous
  // name), "[[=]]" one named "[=", whose empty DelayTime leaves the default.
  ASSERT_GE(fx.DelayPresets.size(), 4u);
  EXPECT_EQ(fx.DelayPresets[0].Name, "Default");
  const TDelayPreset& last = fx.DelayPresets.back();
  EXPECT_EQ(last.Name, "[=");
  EXPECT_EQ(last.DelayTime, TDelayPreset{}.DelayTime);
}

TEST_F(Effects, FrontPanelAndOptionHandlers) {
  // Four units per step: 32 * 4 = 128 is limited to 127, and position 3 gives 12.
  fx.tbReverbChange(32);
  EXPECT_EQ(e.GlobalReverbAdd, 127);
  Events ev = synth.TakeEvents();
  ASSERT_EQ(ev.size(), 16u);
  for (int ch = 0; ch < 16; ++ch)
    EXPECT_EQ(ev[ch],
              (RecordedEvent{ch, kEventReverb, static_cast<std::uint32_t>(ReverbLevel(e, ch))}));
  fx.tbChorusChange(3);
  EXPECT_EQ(e.GlobalChorusAdd, 12);
  EXPECT_EQ(synth.TakeEvents().size(), 16u);

  // Position 16 gives a width of 1.0, so 8 gives 8 / 16 = 0.5.
  fx.tbStereoChange(8);
  EXPECT_EQ(e.Dsp.StereoWidth.load(), 0.5f);

  // A rate of 100 leaves velocities as they are, while 50 lowers 32 to 12.
  fx.tbVelocityRateChange(100);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(e.VelocityMap[i], i);
  fx.tbVelocityRateChange(50);
  EXPECT_EQ(e.VelocityMap[32], 12);
  fx.cbUseVelocityRateClick(true);
  EXPECT_TRUE(e.VelocityRateEnabled);
  fx.cbOverNoteClick(true);
  fx.cbUseGSResetClick(false);
  EXPECT_TRUE(e.OverNoteEnabled);
  EXPECT_FALSE(e.GSResetEnabled);

  fx.cbUseDXReverbClick(true);
  // Moving the slider sends new parameters to the effect already set, handle 1, rather than
  // setting another.
  fx.tbDXReverbChange(20);
  EXPECT_EQ(fx.Controls.dxReverbLabel, "20");
  fx.cbUseDXReverbClick(false);
  EXPECT_EQ(synth.TakeCalls(), (std::vector<std::string>{
                                   "ChannelSetFX 1 8 30 -> 1", "FXSetParameters 1 0 -9.8 500 0.01",
                                   "FXSetParameters 1 0 -0.05 500 0.01", "ChannelRemoveFX 1 1"}));
}

TEST_F(Effects, BoostControls) {
  fx.tbBassChange(6);  // boost off: nothing
  EXPECT_TRUE(synth.TakeCalls().empty());
  EXPECT_EQ(fx.Controls.bassLabel, "6 dB");
  fx.cbUseBoostClick(true);
  // The bass value 6 set while the boost was off is used now. Handle 1 is the bass band at 100 and
  // handle 2 the treble band at 15000.
  EXPECT_EQ(synth.TakeCalls(),
            (std::vector<std::string>{"ChannelSetFX 1 7 15 -> 1", "FXSetParameters 1 100 36 6",
                                      "ChannelSetFX 1 7 10 -> 2", "FXSetParameters 2 15000 36 8"}));
  fx.tbBassChange(0);  // 0 removes the band even with the boost on
  EXPECT_EQ(fx.Controls.bassLabel, "0 dB");
  // The bass band is gone already, so this removes handle 2 alone.
  fx.cbUseBoostClick(false);
  EXPECT_EQ(synth.TakeCalls(),
            (std::vector<std::string>{"ChannelRemoveFX 1 1", "ChannelRemoveFX 1 2"}));
  EXPECT_FALSE(e.Dsp.BoostEnabled);
}

TEST_F(Effects, StartupSettingsOverrideMacroAndStoreBack) {
  TKVS s("unused.ini");
  s.SetStartupDefaults();
  s.Reverb.Preset = 2;  // "GS Room 1"
  s.Reverb.Level = 77;  // the user's fine setting wins over the macro's value
  s.Delay.Preset = 1;
  s.Delay.Time = 500;
  s.Delay.DelayType = 1;
  s.KVS.GlobalReverb = 32;
  s.KVS.StereoEh = 16;
  s.Boost.Use = 1;
  s.Boost.Bass = 3;
  synth.SetEventValue(0, kEventReverbLevel, 50);
  fx.ApplyOutputSettings(s);
  EXPECT_TRUE(e.Dsp.BoostEnabled);
  EXPECT_NE(e.Dsp.BassHandle.load(), 0u);
  fx.ApplyPresetSettings(s, "no-such-presets-file.dat");
  EXPECT_EQ(fx.Controls.delayPresetNames, (std::vector<std::string>{"Default", "Off"}));
  EXPECT_EQ(e.Dsp.StereoWidth.load(), 1.0f);
  // The macro's read-back 50 counts as applied while the bar holds the user's 77; that difference
  // makes the next tick send 77.
  EXPECT_EQ(fx.AppliedEffectValues[kFxReverbLevel], 50);
  EXPECT_EQ(fx.Controls.trackBars[kFxReverbLevel], 77);
  EXPECT_EQ(fx.Controls.delayType, 1);
  // Discards the events of the startup, so that the tick's own come first.
  synth.TakeEvents();
  fx.ApplyPendingEffects();
  const Events ev = synth.TakeEvents();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0], (RecordedEvent{0, kEventReverbLevel, 77}));
  EXPECT_EQ(e.Dsp.DelayType.load(), 1);
  fx.SampleRate = 44100;
  // The new rate takes effect when the settings are applied again: 44100 * 500 / 1000 = 22050
  // frames.
  fx.ApplyDelaySettings(s);
  EXPECT_EQ(e.Dsp.DelayLengthFrames.load(), 22050);

  TKVS out("unused.ini");
  fx.StoreSettings(out);
  EXPECT_EQ(out.Reverb.Preset, 2);
  EXPECT_EQ(out.Reverb.Level, 77);
  EXPECT_EQ(out.Delay.Time, 500);
  EXPECT_EQ(out.KVS.GlobalReverb, 31);  // 127 / 4
  EXPECT_EQ(out.Boost.Use, 1);
  EXPECT_EQ(out.Boost.Bass, 3);
  EXPECT_EQ(out.KVS.StereoEh, 16);
}

TEST_F(Effects, DelayNotificationsOnlyWhileRecognised) {
  // Ignored while useDelaySysEx is off: the time stays at its default 340.
  fx.DelayNotification(kNotifyDelayTime, 500);
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayTime], 340);
  fx.Controls.useDelaySysEx = true;
  fx.DelayNotification(kNotifyDelayTime, 5000);  // limited by the track bar
  fx.DelayNotification(kNotifyDelayLevel, 198);
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayTime], 1000);
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayLevel], 198);
  fx.DelayNotification(kNotifyDelayMacro, -1);  // macro -1 + 2 = "Off"
  EXPECT_EQ(fx.Controls.delayPreset, 1);
  fx.DelayNotification(kNotifyDelayMacro, 3);  // beyond the two built-in presets: "Default"
  EXPECT_EQ(fx.Controls.delayPreset, 0);
  EXPECT_EQ(fx.Controls.trackBars[kFxDelayTime], 340);
}

TEST(EffectTicks, EveryStepBelowMax) {
  EXPECT_EQ(EffectUnit::EffectTicks(kFxDelayTime).front(), 10);
  // The range ends at 1000, which gets no tick of its own.
  EXPECT_EQ(EffectUnit::EffectTicks(kFxDelayTime).back(), 960);
  EXPECT_EQ(EffectUnit::EffectTicks(kFxReverbLevel).size(), 20u);
  EXPECT_EQ(EffectUnit::EffectTicks(kFxChorusRate).back(), 144);
  // The bars are numbered 0 to 13, so 14 is out of range and gives an empty list.
  EXPECT_TRUE(EffectUnit::EffectTicks(14).empty());
}

}  // namespace
}  // namespace tavik
