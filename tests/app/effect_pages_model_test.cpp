/*
 * Checks the table that describes the controls of the effect pages, then runs changes through it.
 * The first tests read the table alone: the places of the controls, and the names by which a label
 * refers to its track bar or list. The last test looks a control up by name, passes it with a new
 * value to EffectControlChanged and reads value, text and enabled state back from the effect
 * unit's Controls. The unit works on the test's Engine, so some results show in the engine's
 * fields and in the events of the recording synthesizer.
 */
#include "app/effect_pages_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "audio/dsp.h"
#include "audio/recording_synth.h"
#include "engine/engine.h"

namespace tavik {
namespace {

// Edges that touch do not count: a control at x 0 with width 10 and one at x 10 lie side by side,
// since 10 < 0 + 10 is false.
bool Overlap(const EffectPageControl& a, const EffectPageControl& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(EffectPagesModel, EveryControlHasItsOwnPlaceOnItsPage) {
  const auto& all = EffectPageControls();
  std::set<std::string> names;
  for (const EffectPageControl& c : all) {
    SCOPED_TRACE(c.name);
    // Lookups go by name, so a repeated name would hide one of the two controls.
    EXPECT_TRUE(names.insert(c.name).second) << "name used twice";
    EXPECT_GE(c.x, 0);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(c.x + c.w, kEffectPageWidth);
    EXPECT_LE(c.y + c.h, kEffectPageHeight);
    if (!c.buddy.empty()) {
      const EffectPageControl* buddy = FindEffectPageControl(c.buddy);
      ASSERT_NE(buddy, nullptr);
      EXPECT_EQ(buddy->page, c.page);
    }
    for (const EffectPageControl& other : all) {
      // Pages have the same coordinate range, so places on different pages may coincide; the
      // address keeps a control from being compared with itself.
      if (&other != &c && other.page == c.page) {
        EXPECT_FALSE(Overlap(c, other)) << "overlaps " << other.name;
      }
    }
  }
  // The three preset lists are captioned alike.
  int presetLabels = 0;
  for (const EffectPageControl& c : all) presetLabels += c.text == "프리셋";
  EXPECT_EQ(presetLabels, 3);
}

TEST(EffectPagesModel, EffectTrackBarsAndValueLabelsFollowTheirTags) {
  // EffectValueLabels: Label15 ... Label25, then Label37 ... Label39.
  const char* values[kEffectTrackBarCount] = {"Label15", "Label16", "Label17", "Label18", "Label19",
                                              "Label20", "Label21", "Label22", "Label23", "Label24",
                                              "Label25", "Label37", "Label38", "Label39"};
  // Bars 0 to 4 are on page 0, 5 to 10 on page 1 and 11 to 13 on page 2. The indices count from 0
  // but the names from 1: k = 5 is TrackBar6.
  const int pages[kEffectTrackBarCount] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2};
  for (int k = 0; k < kEffectTrackBarCount; ++k) {
    const std::string name = "TrackBar" + std::to_string(k + 1);
    SCOPED_TRACE(name);
    const EffectPageControl* bar = FindEffectPageControl(name);
    ASSERT_NE(bar, nullptr);
    const TrackBarDesign& d = EffectTrackBarDesign[k];
    EXPECT_EQ(bar->bar, k);
    EXPECT_EQ(bar->page, pages[k]);
    EXPECT_EQ(bar->min, d.min);
    EXPECT_EQ(bar->max, d.max);
    EXPECT_EQ(bar->pageStep, d.step);
    const EffectPageControl* value = FindEffectPageControl(values[k]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, EffectControlKind::Value);
    // The label is tied to its bar twice, by index and by name, and both must agree.
    EXPECT_EQ(value->bar, k);
    EXPECT_EQ(value->buddy, name);
  }
}

TEST(EffectPagesModel, LabelDoubleClickValues) {
  // Caption and value label of each row set the same value; "Low cutoff" sets 5600, not its
  // default 2000. Labels of the lists react to clicks only.
  const struct {
    const char* caption;
    const char* value;
    const char* bar;
    int doubleClick;
  } rows[] = {
      {"Level", "Label15", "TrackBar1", 100},
      {"Time", "Label16", "TrackBar2", 2100},
      {"Delay", "Label17", "TrackBar3", 171},
      {"High cutoff", "Label18", "TrackBar4", 90},
      {"Low cutoff", "Label19", "TrackBar5", 5600},
      {"Level", "Label20", "TrackBar6", 100},
      {"Delay", "Label21", "TrackBar7", 171},
      {"Depth", "Label22", "TrackBar8", 49},
      {"Rate", "Label23", "TrackBar9", 25},
      {"Feedback", "Label24", "TrackBar10", 100},
      {"To reverb", "Label25", "TrackBar11", 0},
      {"Level", "Label37", "TrackBar12", 100},
      {"Time", "Label38", "TrackBar13", 340},
      {"Feedback", "Label39", "TrackBar14", 35},
      {"Bass", "lbBass", "tbBass", 4},
      {"Treble", "lbTreble", "tbTreble", 8},
      {"Level", "Label43", "tbDXReverb", 7},
      {"Level", "Label44", "tbVelocityRate", 100},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    const EffectPageControl* value = FindEffectPageControl(r.value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->doubleClick, r.doubleClick);
    // The caption of the same row: same bar, kind Caption.
    const EffectPageControl* caption = nullptr;
    // The row is found by the bar it refers to, because texts such as "Level" occur in several
    // rows.
    for (const EffectPageControl& c : EffectPageControls())
      if (c.kind == EffectControlKind::Caption && c.buddy == r.bar) caption = &c;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, r.caption);
    EXPECT_EQ(caption->doubleClick, r.doubleClick);
  }
  for (const char* list : {"cbReverb", "cbChorus", "cbDelay", "cbDType"}) {
    for (const EffectPageControl& c : EffectPageControls()) {
      if (c.buddy == list) {
        // -1 means that a double click sets no value.
        EXPECT_EQ(c.doubleClick, -1) << c.name;
      }
    }
  }
}

TEST(EffectPagesModel, ChangesRunTheUnitsHandlersAndTheModelDecidesTheRest) {
  RecordingSynth synth;
  Engine e;
  e.synth = &synth;
  e.SynthStream = 1;
  e.LastChannel = 15;
  EffectUnit fx(e);
  // ASSERT_NE inside a lambda leaves the lambda, not the test, and needs the void return type.
  auto change = [&](const char* name, int value) {
    const EffectPageControl* c = FindEffectPageControl(name);
    ASSERT_NE(c, nullptr) << name;
    EffectControlChanged(fx, *c, value);
  };
  auto value = [&](const char* name) {
    return EffectControlValue(fx.Controls, *FindEffectPageControl(name));
  };
  auto text = [&](const char* name) {
    return EffectControlText(fx.Controls, *FindEffectPageControl(name));
  };
  auto enabled = [&](const char* name) {
    return EffectControlEnabled(fx.Controls, *FindEffectPageControl(name));
  };

  change("TrackBar13", 5);  // limited to the range 10-1000
  EXPECT_EQ(value("TrackBar13"), 10);
  EXPECT_EQ(text("Label38"), "10");
  EXPECT_TRUE(e.EffectsDirty);
  change("Label38", 500);  // a label changes nothing
  EXPECT_EQ(value("TrackBar13"), 10);

  // Each check box enables its rows.
  const struct {
    const char* box;
    std::initializer_list<const char*> rows;
  } checks[] = {
      {"cbUseBoost", {"Label47", "tbBass", "lbBass", "Label48", "tbTreble", "lbTreble"}},
      {"cbUseDXReverb", {"Label42", "tbDXReverb", "Label43"}},
      {"cbUseVelocityRate", {"Label41", "tbVelocityRate", "Label44"}},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.box);
    // The rows are checked before the box is turned on as well as after, which shows that the box
    // and not the start state enables them.
    for (const char* r : c.rows) EXPECT_FALSE(enabled(r)) << r;
    change(c.box, 1);
    EXPECT_EQ(value(c.box), 1);
    for (const char* r : c.rows) EXPECT_TRUE(enabled(r)) << r;
  }
  EXPECT_TRUE(e.Dsp.BoostEnabled);
  EXPECT_TRUE(e.VelocityRateEnabled);

  change("tbBass", 0);
  EXPECT_EQ(text("lbBass"), "0 dB");
  change("tbVelocityRate", 200);
  EXPECT_EQ(text("Label44"), "200");
  // The map is rebuilt by the change itself, without a call of ApplyPendingEffects.
  EXPECT_EQ(e.VelocityMap[64], ShapeCurve(200, 64));

  change("cbOverNote", 1);
  change("cbUseGSReset", 0);
  change("cbUseDelaySysEx", 1);
  EXPECT_TRUE(e.OverNoteEnabled);
  EXPECT_FALSE(e.GSResetEnabled);
  EXPECT_TRUE(fx.Controls.useDelaySysEx);

  // Drops what the earlier changes recorded, so that the comparison below sees the macro event
  // alone.
  synth.Clear();
  change("cbReverb", 1);  // "Off": the macro event with 0
  EXPECT_EQ(synth.TakeEvents(), (std::vector<RecordedEvent>{{0, kEventReverbMacro, 0}}));
  // List values are positions: 1 is the second entry, "모노".
  change("cbDType", 1);
  EXPECT_EQ(value("cbDType"), 1);
  EXPECT_EQ(EffectControlItems(fx.Controls, *FindEffectPageControl("cbDType")),
            (std::vector<std::string>{"사용안함", "모노", "패닝", "중앙"}));
  // With no preset file loaded the delay list holds the two built-in entries.
  EXPECT_EQ(EffectControlItems(fx.Controls, *FindEffectPageControl("cbDelay")),
            (std::vector<std::string>{"Default", "Off"}));
  EXPECT_EQ(EffectControlItems(fx.Controls, *FindEffectPageControl("cbChorus")).at(10),
            "XG Chorus 1 ");
}

}  // namespace
}  // namespace tavik
