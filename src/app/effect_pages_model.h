// The effect pages as data: every control of the five pages (name, kind, place, text, range),
// what it shows from the effect unit's Controls model, when it is enabled, and which handler of
// the unit a change runs. The window builds its widgets from this table and holds no decisions
// of its own, so all of this is tested without a toolkit.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/effects.h"

namespace tavik {

struct EffectPage {
  const char* name;     // objectName of the page
  const char* caption;  // the tab's text
};
inline constexpr std::array<EffectPage, 5> EffectPageList = {{
    {"tsReverb", "리버브"},
    {"tsChorus", "코러스"},
    {"tsDelay", "딜레이"},
    {"tsBoost", "부스트"},
    {"tsOption", "기타옵션"},
}};
enum EffectPageIndex : int { kPageReverb, kPageChorus, kPageDelay, kPageBoost, kPageOption };

// The room the controls of a page may use (the page area of the 362 x 217 page control).
constexpr int kEffectPageWidth = 354, kEffectPageHeight = 186;

enum class EffectControlKind { Caption, Value, TrackBar, Combo, Check };

// The part of the Controls model a control shows and changes.
enum class EffectBinding {
  None,
  TrackBar,  // Controls.trackBars[bar]
  DXReverb,
  VelocityRate,
  Bass,
  Treble,
  ReverbPreset,
  ChorusPreset,
  DelayPreset,
  DelayType,
  UseDXReverb,
  UseVelocityRate,
  OverNote,
  UseGSReset,
  UseBoost,
  UseDelaySysEx,
};

struct EffectPageControl {
  std::string name;  // objectName
  EffectControlKind kind = EffectControlKind::Caption;
  int page = 0;  // EffectPageIndex
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;  // captions and check boxes; value labels show the model instead
  EffectBinding binding = EffectBinding::None;
  int bar = -1;          // EffectBinding::TrackBar: the track bar's Tag (0-13)
  std::string buddy;     // labels: the control a click gives the focus
  int doubleClick = -1;  // labels of a track bar: the position a double click sets; -1 = none
  int min = 0, max = 0, pageStep = 1;  // track bars
  int tick = 0;  // track bars outside the 14 effect bars: tick spacing (those follow EffectTicks)
  EffectBinding enabledBy = EffectBinding::None;  // the check box that enables it
};

// Every control of the five pages, page by page, in tab order.
const std::vector<EffectPageControl>& EffectPageControls();
const EffectPageControl* FindEffectPageControl(std::string_view name);

// Track bar position, list index (-1 = no selection) or check state (0/1) the control shows.
int EffectControlValue(const EffectControls& c, const EffectPageControl& control);
// The text of a label or check box: the model's value texts for value labels.
std::string EffectControlText(const EffectControls& c, const EffectPageControl& control);
bool EffectControlEnabled(const EffectControls& c, const EffectPageControl& control);
// The entries of a list (empty for other controls).
std::vector<std::string> EffectControlItems(const EffectControls& c,
                                            const EffectPageControl& control);

// A control now shows `value` (position, list index, check state): runs the unit's handler.
// Labels and unbound controls do nothing.
void EffectControlChanged(EffectUnit& unit, const EffectPageControl& control, int value);

}  // namespace tavik
