/*
 * Tests the logic behind the drum channel dialog without any widgets, on a harness engine that
 * records the events it is sent. A fixture joins the engine, the settings and the form; Begin
 * computes the working map from the stored map and the engine's drum parts, and FormShow then puts
 * the stored adjustments on the track bars. Clicks and position changes act on the engine while
 * the dialog is open, so the tests compare form, engine and settings separately. Ok carries the
 * result into the settings, whereas Cancel puts the engine and the positions back.
 */
#include "drum/drum_form.h"

#include <gtest/gtest.h>

#include "common/engine_harness.h"

namespace tavik {
namespace {

// An engine started with the stored map, plus the settings the dialog edits.
struct DrumFixture {
  EngineHarness h;
  TKVS settings{"unused.ini"};
  // Starts away from the stored 150, so a later 150 here must have come through the form.
  int level = 100;
  // Built from the three members above, so it has to stay declared after them: members are
  // constructed in declaration order.
  DrumForm form;

  explicit DrumFixture(int last, std::string channels = kDefaultDrumMap)
      : h(last), form(h.e, settings, level) {
    settings.SetStartupDefaults();
    settings.Drum.Channels = channels;
    settings.Drum.Level = 150;
    settings.Drum.Reverb = 10;
    settings.Drum.Chorus = 20;
    settings.Drum.CutOff = 30;
    settings.Drum.Reson = 90;
    // Map string and drum parts start in agreement, so before Begin a difference can come from
    // MidiSetsDrum alone.
    SetDrumMapString(h.e, channels);
    ApplyDrumMapString(h.e, channels);
    // Drops what the setup itself caused; the events and the dirty flag seen later belong to the
    // test's own steps.
    h.Take();
    h.e.EffectsDirty = false;
  }
  // A drum part set by a MIDI message (not by the dialog).
  void MidiSetsDrum(int ch, bool drum) { h.e.DrumChannel[ch] = drum; }
  std::string Drums() const {
    std::string s;
    for (int ch = 0; ch <= h.e.LastChannel; ++ch) s += h.e.DrumChannel[ch] ? '1' : '0';
    return s;
  }
};

// A 2 marks a channel whose drum part differs from the map: channel 3 is 0 in the map but on in
// the engine, channel 9 is 1 but off.
TEST(DrumForm, WorkingMapGraysChannelsChangedOutsideTheMap) {
  struct Case {
    int last;
    std::vector<std::pair<int, bool>> midi;
    std::string expected;
  };
  const Case cases[] = {
      {15, {}, "00000000010000000000000001000000"},
      {15, {{3, true}, {9, false}}, "00020000020000000000000001000000"},
      // One port: characters 16-31 keep the default even when the engine differs there.
      {15, {{20, true}}, "00000000010000000000000001000000"},
      {31, {{20, true}, {25, false}}, "00000000010000000000200002000000"},
  };
  for (const Case& c : cases) {
    DrumFixture f(c.last);
    for (auto [ch, drum] : c.midi) f.MidiSetsDrum(ch, drum);
    EXPECT_EQ(f.form.Begin(), c.expected);
    EXPECT_EQ(f.form.ReadDrumChecks(), c.expected.substr(0, c.last + 1));
  }
}

TEST(DrumForm, ClickRuleAndImmediateApplication) {
  DrumFixture f(15);
  f.MidiSetsDrum(3, true);
  f.form.Begin();
  EXPECT_EQ(f.form.Check(3), kDrumGrayed);
  f.form.CheckBoxClick(3);  // grayed -> checked, never back to grayed
  EXPECT_EQ(f.form.Check(3), kDrumChecked);
  f.form.CheckBoxClick(3);
  EXPECT_EQ(f.form.Check(3), kDrumUnchecked);
  EXPECT_EQ(f.Drums(), "0000000001000000");
  EXPECT_TRUE(f.h.e.EffectsDirty);
  f.form.CheckBoxClick(5);
  EXPECT_EQ(f.Drums(), "0000010001000000");
  const Events ev = f.h.Take();
  ASSERT_FALSE(ev.empty());
  // The first event is the switch-off of channel 3. The click from grayed to checked left the drum
  // part on, as it already was, and sent nothing before it.
  EXPECT_EQ(ev.front(), (RecordedEvent{3, kEventDrums, 0}));
}

TEST(DrumForm, OkMergesIntoStoredMapAndSettings) {
  // Channels 9, 10, 25 and 31 are stored as drums. With one port the last two have no box, and Ok
  // must keep their characters.
  DrumFixture f(15, "00000000011000000000000001000001");
  f.MidiSetsDrum(2, true);  // grayed and left alone: its stored character stays
  f.form.Begin();
  f.form.FormShow();
  f.form.CheckBoxClick(9);   // 1 -> 0
  f.form.CheckBoxClick(12);  // 0 -> 1
  f.form.SetPosition(kDrumReverb, 100);
  f.form.Ok();
  EXPECT_EQ(f.settings.Drum.Channels, "00000000001010000000000001000001");
  EXPECT_EQ(GetDrumMapString(f.h.e), f.settings.Drum.Channels);
  EXPECT_EQ(f.Drums(), "0010000000101000");  // channel 2 still the MIDI message's drum part
  EXPECT_EQ(f.settings.Drum.Level, 150);
  EXPECT_EQ(f.level, 150);
  EXPECT_EQ(f.settings.Drum.Reverb, 100);
  EXPECT_EQ(f.settings.Drum.Chorus, 20);
  EXPECT_EQ(f.settings.Drum.CutOff, 30);
  EXPECT_EQ(f.settings.Drum.Reson, 90);
}

TEST(DrumForm, CancelRestoresMapAndAdjustments) {
  for (int last : {15, 31}) {
    DrumFixture f(last);
    f.MidiSetsDrum(4, true);
    f.form.Begin();
    f.form.FormShow();
    EXPECT_EQ(f.h.e.DrumReverbAdd, 10);  // the positions' change handlers ran
    f.form.CheckBoxClick(0);
    f.form.CheckBoxClick(9);
    f.form.CheckBoxClick(4);  // grayed -> checked -> Cancel leaves it as the message set it
    f.form.Button3Click();
    f.form.SetPosition(kDrumCutOff, 0);
    // Cleared after the edits, so the check below proves that Cancel itself marks the effects for
    // sending again.
    f.h.e.EffectsDirty = false;
    f.form.Cancel();
    std::string expected = std::string(kDefaultDrumMap).substr(0, last + 1);
    expected[4] = '1';
    EXPECT_EQ(f.Drums(), expected) << last;
    EXPECT_EQ(GetDrumMapString(f.h.e), kDefaultDrumMap);
    EXPECT_EQ(f.h.e.DrumReverbAdd, 10);
    EXPECT_EQ(f.h.e.DrumChorusAdd, 20);
    EXPECT_EQ(f.h.e.DrumCutoff, 30);
    EXPECT_EQ(f.h.e.DrumResonance, 90);
    EXPECT_EQ(f.level, 150);
    EXPECT_EQ(f.form.Position(kDrumCutOff), 30);
    EXPECT_TRUE(f.h.e.EffectsDirty);
    EXPECT_EQ(f.settings.Drum.Channels, kDefaultDrumMap);
  }
}

TEST(DrumForm, DefaultsTrackLimitsAndLabels) {
  DrumFixture f(31, "11110000000000001111000000000000");
  f.form.Begin();
  f.form.FormShow();
  f.form.Button3Click();
  EXPECT_EQ(f.form.ReadDrumChecks(), kDefaultDrumMap);
  EXPECT_EQ(f.Drums(), kDefaultDrumMap);
  const int want[] = {100, 0, 0, 64, 64};
  for (int t = 0; t < kDrumTrackCount; ++t) EXPECT_EQ(f.form.Position(t), want[t]) << t;
  for (int t = kDrumReverb; t < kDrumTrackCount; ++t) EXPECT_EQ(f.form.ValueText(t), "0");

  struct Case {
    int track, set, position;
    const char* label;
  };
  // Positions are clamped before the label is made, and the cutoff and resonance labels show the
  // position minus 64: cutoff -10 becomes 0 and reads -64, resonance 500 becomes 127 and reads 63.
  const Case cases[] = {
      {kDrumCutOff, -10, 0, "-64"},   {kDrumReson, 500, 127, "63"},   {kDrumReson, 0, 64, "0"},
      {kDrumReverb, 127, 127, "127"}, {kDrumChorus, 200, 127, "127"},
  };
  for (const Case& c : cases) {
    f.form.SetPosition(c.track, c.set);
    EXPECT_EQ(f.form.Position(c.track), c.position);
    EXPECT_EQ(f.form.ValueText(c.track), c.label);
  }
  EXPECT_EQ(f.h.e.DrumResonance, 64);
  // Label double clicks return to neutral; resonance's tag 0 is raised to its minimum.
  f.form.LabelDblClick(kDrumReson);
  f.form.LabelDblClick(kDrumCutOff);
  f.form.LabelDblClick(kDrumReverb);
  EXPECT_EQ(f.form.Position(kDrumReson), 64);
  EXPECT_EQ(f.form.Position(kDrumCutOff), 64);
  EXPECT_EQ(f.h.e.DrumReverbAdd, 0);

  // The product is taken before the division: 2 * 127 / 8 is 31, while 2 * (127 / 8) would give
  // 30.
  EXPECT_EQ(DrumTicks(127), (std::vector<int>{15, 31, 47, 63, 79, 95, 111}));
  EXPECT_EQ(DrumTicks(64), (std::vector<int>{8, 16, 24, 32, 40, 48, 56}));
}

TEST(DrumForm, NoteFallbackReachesSynthAtOnceAndOnlyOkKeepsIt) {
  enum Action { kTurnOff, kDefaults, kNothing };
  struct Case {
    int stored;
    Action action;
    bool ok;
    int storedAfter;
    std::vector<int> sent;  // the values the synthesizer received, in order
  };
  const Case cases[] = {
      {1, kTurnOff, true, 0, {0}},
      {1, kTurnOff, false, 1, {0, 1}},  // Cancel takes the change back
      {0, kDefaults, true, 1, {1}},
      {0, kNothing, false, 0, {}},
  };
  // The trailing space keeps a longer setting number that starts with the same digits from
  // matching.
  const std::string prefix = "SetConfig " + std::to_string(kConfigDrumNoteFallback) + " ";
  for (const Case& c : cases) {
    DrumFixture f(15);
    f.settings.Drum.DrumNoteFallback = c.stored;
    f.form.Begin();
    f.form.FormShow();
    EXPECT_EQ(f.form.NoteFallback(), c.stored != 0);
    // Discards the calls made while opening, so the list below holds those of the action and of Ok
    // or Cancel.
    f.h.synth.TakeCalls();
    if (c.action == kTurnOff) f.form.SetNoteFallback(false);
    if (c.action == kDefaults) f.form.Button3Click();
    if (c.ok)
      f.form.Ok();
    else
      f.form.Cancel();
    std::vector<int> sent;
    for (const std::string& call : f.h.synth.TakeCalls())
      if (call.rfind(prefix, 0) == 0) sent.push_back(std::stoi(call.substr(prefix.size())));
    EXPECT_EQ(f.settings.Drum.DrumNoteFallback, c.storedAfter) << c.stored << c.action << c.ok;
    EXPECT_EQ(sent, c.sent) << c.stored << c.action << c.ok;
    EXPECT_EQ(f.form.NoteFallback(), c.storedAfter != 0);
  }
}

}  // namespace
}  // namespace tavik
