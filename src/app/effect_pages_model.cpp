/*
 * Describes the controls of the effect pages as one flat table, built on first use, and connects
 * each entry to the effect unit through its binding. The table holds fixed layout and text only;
 * current values are read from Controls each time a control is shown. A user's change goes the
 * other way: EffectControlChanged picks the unit's handler from the same binding. A new binding
 * therefore needs a case in the value switch and the change switch, and one in the text or item
 * switch if it has a value label or a list.
 */
#include "app/effect_pages_model.h"

namespace tavik {

namespace {

using K = EffectControlKind;
using B = EffectBinding;

// Row geometry: caption (right-aligned) | track bar | value.
constexpr int kCaptionX = 4, kCaptionW = 76, kBarX = 84, kBarW = 214, kBarH = 24;
// The value column ends at 302 + 48 = 350, inside the page width of 354. A label 16 high, moved
// down by 4, sits centred beside a bar 24 high.
constexpr int kValueX = 302, kValueW = 48, kLabelH = 16, kLabelDy = 4;
constexpr int kListH = 22, kCheckH = 20;

// Fills what the kinds have in common. The binding stays None, so a caller that sets none gets a
// control that shows 0 and changes nothing.
EffectPageControl Make(const std::string& name, K kind, int page, int x, int y, int w, int h,
                       const std::string& text) {
  EffectPageControl c;
  c.name = name;
  c.kind = kind;
  c.page = page;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.text = text;
  return c;
}

// Collects the controls in the order they are added. That order is the tab order, so each helper
// adds a caption before the control it belongs to.
class Builder {
 public:
  std::vector<EffectPageControl> out;

  // The caption of a list. It has no binding; its buddy names the list that gets the focus.
  void Label(int page, int y, const std::string& name, const std::string& text,
             const std::string& buddy) {
    EffectPageControl c =
        Make(name, K::Caption, page, kCaptionX, y + kLabelDy, kCaptionW, kLabelH, text);
    c.buddy = buddy;
    out.push_back(c);
  }
  // The entries are not stored here: EffectControlItems finds them by the binding, since the delay
  // list can change while the program runs.
  void List(int page, int y, int w, const std::string& labelName, const std::string& labelText,
            const std::string& name, B binding) {
    Label(page, y, labelName, labelText, name);
    EffectPageControl c = Make(name, K::Combo, page, kBarX, y, w, kListH, "");
    c.binding = binding;
    out.push_back(c);
  }
  void Check(int page, int y, const std::string& name, const std::string& text, B binding) {
    EffectPageControl c = Make(name, K::Check, page, kBarX, y, 260, kCheckH, text);
    c.binding = binding;
    out.push_back(c);
  }
  // A caption, a track bar and its value label; both labels set doubleClick on a double click.
  void Row(int page, int y, const std::string& caption, const std::string& text,
           const std::string& bar, const std::string& value, B binding, int index, int min, int max,
           int step, int doubleClick, int tick = 0, B enabledBy = B::None) {
    EffectPageControl cap =
        Make(caption, K::Caption, page, kCaptionX, y + kLabelDy, kCaptionW, kLabelH, text);
    EffectPageControl tb = Make(bar, K::TrackBar, page, kBarX, y, kBarW, kBarH, "");
    EffectPageControl val =
        Make(value, K::Value, page, kValueX, y + kLabelDy, kValueW, kLabelH, "");
    // All three share the binding and the index: the value label needs them to find its text, and
    // both labels are greyed together with the bar. That the labels carry a binding is why
    // EffectControlChanged has to turn them away by kind.
    for (EffectPageControl* c : {&cap, &tb, &val}) {
      c->binding = binding;
      c->bar = index;
      c->enabledBy = enabledBy;
    }
    cap.buddy = val.buddy = bar;
    cap.doubleClick = val.doubleClick = doubleClick;
    tb.min = min;
    tb.max = max;
    tb.pageStep = step;
    tb.tick = tick;
    out.push_back(cap);
    out.push_back(tb);
    out.push_back(val);
  }
  // Rows of the 14 effect track bars, from their design table.
  void EffectRows(int page, int first, int count, int y0, int dy, int captionNo, int valueNo) {
    // The object names follow three separate counts. For the delay rows (first = 11, count = 3, y0
    // = 62, dy = 28) this gives TrackBar12 to TrackBar14 at y 62, 90 and 118, with captions
    // Label34 to Label36 and values Label37 to Label39.
    for (int i = 0; i < count; ++i) {
      const int k = first + i;
      const TrackBarDesign& d = EffectTrackBarDesign[k];
      Row(page, y0 + i * dy, "Label" + std::to_string(captionNo + i), d.caption,
          "TrackBar" + std::to_string(k + 1), "Label" + std::to_string(valueNo + i), B::TrackBar, k,
          d.min, d.max, d.step, d.doubleClick);
    }
  }
};

// Adds the controls page by page. When moving rows, keep the last one above the page height of
// 186.
std::vector<EffectPageControl> Build() {
  Builder b;
  // Reverb
  b.List(kPageReverb, 6, 150, "Label26", "프리셋", "cbReverb", B::ReverbPreset);
  // Five rows 29 apart: the last starts at 36 + 4 * 29 = 152 and ends at 176.
  b.EffectRows(kPageReverb, kFxReverbLevel, 5, 36, 29, 4, 15);
  // Chorus: one row more in the same room
  b.List(kPageChorus, 6, 150, "Label27", "프리셋", "cbChorus", B::ChorusPreset);
  // Six rows 25 apart: the last starts at 32 + 5 * 25 = 157 and ends at 181. The reverb spacing of
  // 29 would not fit.
  b.EffectRows(kPageChorus, kFxChorusLevel, 6, 32, 25, 9, 20);
  // Delay
  b.List(kPageDelay, 6, 150, "Label33", "프리셋", "cbDelay", B::DelayPreset);
  b.List(kPageDelay, 34, 100, "Label40", "종류", "cbDType", B::DelayType);
  // The last row ends at 118 + 24 = 142, which leaves room for the check box at 152.
  b.EffectRows(kPageDelay, kFxDelayLevel, 3, 62, 28, 34, 37);
  b.Check(kPageDelay, 152, "cbUseDelaySysEx", "딜레이 SysEx를 인식합니다.", B::UseDelaySysEx);
  // Boost
  b.Check(kPageBoost, 10, "cbUseBoost", "부스트 사용", B::UseBoost);
  // The index is -1 because this bar is not one of the 14 effect bars; its own binding leads to
  // the model. The check box above enables the row.
  b.Row(kPageBoost, 40, "Label47", "Bass", "tbBass", "lbBass", B::Bass, -1, 0, kBoostMax, 1,
        kBassDefault, 1, B::UseBoost);
  b.Row(kPageBoost, 72, "Label48", "Treble", "tbTreble", "lbTreble", B::Treble, -1, 0, kBoostMax, 1,
        kTrebleDefault, 1, B::UseBoost);
  // Other options
  b.Check(kPageOption, 6, "cbUseDXReverb", "출력 리버브 사용", B::UseDXReverb);
  b.Row(kPageOption, 30, "Label42", "Level", "tbDXReverb", "Label43", B::DXReverb, -1, kDXReverbMin,
        kDXReverbMax, 2, kDXReverbDefault, 1, B::UseDXReverb);
  b.Check(kPageOption, 64, "cbUseVelocityRate", "벨로시티 비율 사용", B::UseVelocityRate);
  b.Row(kPageOption, 88, "Label41", "Level", "tbVelocityRate", "Label44", B::VelocityRate, -1, 0,
        kVelocityRateMax, 10, kVelocityRateDefault, 10, B::UseVelocityRate);
  b.Check(kPageOption, 122, "cbOverNote", "중복음 합치기", B::OverNote);
  b.Check(kPageOption, 146, "cbUseGSReset", "GS 리셋을 인식합니다.", B::UseGSReset);
  return b.out;
}

}  // namespace

// The table is never changed after it is built, so references to it and pointers into it stay
// valid until the program ends.
const std::vector<EffectPageControl>& EffectPageControls() {
  static const std::vector<EffectPageControl> controls = Build();
  return controls;
}

// Compares the exact name, case included, and returns null when there is no such control.
const EffectPageControl* FindEffectPageControl(std::string_view name) {
  for (const EffectPageControl& c : EffectPageControls())
    if (c.name == name) return &c;
  return nullptr;
}

// Looks at the binding only, so a row's labels report the same number as their bar.
int EffectControlValue(const EffectControls& c, const EffectPageControl& control) {
  switch (control.binding) {
    case B::TrackBar:
      // An index outside the array, such as the default -1, gives 0 instead of a read past the
      // end.
      return control.bar >= 0 && control.bar < kEffectTrackBarCount ? c.trackBars[control.bar] : 0;
    case B::DXReverb:
      return c.dxReverb;
    case B::VelocityRate:
      return c.velocityRate;
    case B::Bass:
      return c.bass;
    case B::Treble:
      return c.treble;
    case B::ReverbPreset:
      return c.reverbPreset;
    case B::ChorusPreset:
      return c.chorusPreset;
    case B::DelayPreset:
      return c.delayPreset;
    case B::DelayType:
      return c.delayType;
    // From here on the fields are check states, which become 0 or 1.
    case B::UseDXReverb:
      return c.useDXReverb;
    case B::UseVelocityRate:
      return c.useVelocityRate;
    case B::OverNote:
      return c.overNote;
    case B::UseGSReset:
      return c.useGSReset;
    case B::UseBoost:
      return c.useBoost;
    case B::UseDelaySysEx:
      return c.useDelaySysEx;
    case B::None:
      break;
  }
  return 0;
}

std::string EffectControlText(const EffectControls& c, const EffectPageControl& control) {
  // Captions and check boxes keep their fixed text; bars and lists have an empty one.
  if (control.kind != K::Value) return control.text;
  switch (control.binding) {
    case B::TrackBar:
      return control.bar >= 0 && control.bar < kEffectTrackBarCount ? c.valueLabels[control.bar]
                                                                    : std::string();
    case B::DXReverb:
      return c.dxReverbLabel;
    case B::VelocityRate:
      return c.velocityRateLabel;
    case B::Bass:
      return c.bassLabel;
    case B::Treble:
      return c.trebleLabel;
    default:
      return std::string();
  }
}

// A check box has no enabledBy of its own, so it stays usable and can switch its row on again.
bool EffectControlEnabled(const EffectControls& c, const EffectPageControl& control) {
  switch (control.enabledBy) {
    case B::UseDXReverb:
      return c.useDXReverb;
    case B::UseVelocityRate:
      return c.useVelocityRate;
    case B::UseBoost:
      return c.useBoost;
    default:
      return true;
  }
}

// The position of an entry is the index that the handlers and the settings use, so the tables'
// order must be kept.
std::vector<std::string> EffectControlItems(const EffectControls& c,
                                            const EffectPageControl& control) {
  std::vector<std::string> items;
  switch (control.binding) {
    case B::ReverbPreset:
      for (const EffectPreset& p : ReverbPresets) items.emplace_back(p.name);
      break;
    case B::ChorusPreset:
      for (const EffectPreset& p : ChorusPresets) items.emplace_back(p.name);
      break;
    case B::DelayPreset:
      // These names come from the preset file as well, so the list has to be read again after the
      // presets are reloaded.
      items = c.delayPresetNames;
      break;
    case B::DelayType:
      for (const char* n : DelayTypeNames) items.emplace_back(n);
      break;
    default:
      break;
  }
  return items;
}

void EffectControlChanged(EffectUnit& u, const EffectPageControl& control, int value) {
  // A row's labels carry their bar's binding; without this test a change reported for a label
  // would move the bar.
  if (control.kind == K::Caption || control.kind == K::Value) return;
  const bool on = value != 0;
  switch (control.binding) {
    case B::TrackBar:
      // The position is passed on as it is; the unit clamps it to the bar's range.
      u.TrackBarChange(control.bar, value);
      break;
    case B::DXReverb:
      u.tbDXReverbChange(value);
      break;
    case B::VelocityRate:
      u.tbVelocityRateChange(value);
      break;
    case B::Bass:
      u.tbBassChange(value);
      break;
    case B::Treble:
      u.tbTrebleChange(value);
      break;
    case B::ReverbPreset:
      u.cbReverbChange(value);
      break;
    case B::ChorusPreset:
      u.cbChorusChange(value);
      break;
    case B::DelayPreset:
      u.cbDelayChange(value);
      break;
    case B::DelayType:
      u.cbDTypeChange(value);
      break;
    case B::UseDXReverb:
      u.cbUseDXReverbClick(on);
      break;
    case B::UseVelocityRate:
      u.cbUseVelocityRateClick(on);
      break;
    case B::OverNote:
      u.cbOverNoteClick(on);
      break;
    case B::UseGSReset:
      u.cbUseGSResetClick(on);
      break;
    case B::UseBoost:
      u.cbUseBoostClick(on);
      break;
    // No handler of its own: the delay notifications read it.
    case B::UseDelaySysEx:
      u.Controls.useDelaySysEx = on;
      break;
    case B::None:
      break;
  }
}

}  // namespace tavik
