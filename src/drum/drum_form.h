// The drum channel dialog without the widgets: the working map of the check boxes (a channel
// whose drum state no longer matches the stored map is left alone, shown grayed), the tone
// adjustments on their track bars, and what OK and Cancel keep or take back. Every change
// reaches the engine at once: the map through ApplyDrumMapString, the adjustments through
// EffectsDirty and the main timer's ApplyPendingEffects.
//
// Window thread only; what it reads or changes in the engine goes through OnEngine.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "settings/kvs.h"

namespace tavik {

inline constexpr const char* kTextDrumCaption = "드럼 채널 설정";
inline constexpr const char* kTextDrumSelect = "드럼 채널 선택";
inline constexpr const char* kTextDrumTone = "드럼 음색 설정";
inline constexpr const char* kTextDrumDefaultsHint = "모든 드럼 설정값을 기본값으로 초기화합니다.";
inline constexpr const char* kTextDrumNoteFallback = "없는 드럼음은 기본 드럼셋으로 연주";
inline constexpr const char* kTextDrumNoteFallbackHint =
    "선택한 드럼셋에 없는 건반은 같은 폰트의 표준 드럼셋(뱅크 128, 프로그램 0)으로 연주합니다.";

// The check box states, as characters of a working map.
enum DrumCheck : char { kDrumUnchecked = '0', kDrumChecked = '1', kDrumGrayed = '2' };

// The five track bars: tbLevel (never shown, carries the "Level" setting), tbReverb, tbChorus,
// tbCutOff, tbReson.
enum DrumTrack {
  kDrumLevel = 0,
  kDrumReverb,
  kDrumChorus,
  kDrumCutOff,
  kDrumReson,
  kDrumTrackCount
};

struct DrumTrackInfo {
  const char* name;     // the track bar's objectName
  const char* caption;  // its caption label ("" for the hidden level)
  const char* hint;
  int min, max;
  int labelTag;     // position a double click on the caption label sets
  int labelOffset;  // the value label shows position - labelOffset
};
extern const std::array<DrumTrackInfo, kDrumTrackCount> kDrumTracks;

// btDrumClick step 1: "2" wherever (stored character != "0") differs from DrumChannel, for the
// channels 0..LastChannel; the rest keeps the default map. On the engine's owner.
std::string DrumWorkingMap(const Engine& e);

// The seven tick marks of a track bar: i * max / 8 for i = 1..7.
std::vector<int> DrumTicks(int max);

class DrumForm {
 public:
  // level is the carried drum level of the run (kept by the main window).
  DrumForm(Engine& engine, TKVS& settings, int& level);

  int LastChannel() const { return engine_.LastChannel; }

  // btDrumClick steps 1 and 2: the working map, shown on the boxes. Returns the working map.
  std::string Begin();
  // FormShow: the five positions from section "Drum", each change running its handler.
  void FormShow();
  // OK: the boxes merged into the stored map, then section "Drum" from the engine's values.
  void Ok();
  // Any other close: the working map applied again (a clicked grayed box back to the channel's
  // state at Begin), the level and the adjustments from "Drum".
  void Cancel();

  // ShowDrumChecks: the boxes from a map without running the click handler.
  void ShowDrumChecks(std::string_view map);
  // ReadDrumChecks: one character per channel 0..LastChannel.
  std::string ReadDrumChecks() const;
  char Check(int ch) const { return checks_[ch]; }
  // A click on box ch: checked <-> unchecked, grayed -> checked; then the whole map applies.
  void CheckBoxClick(int ch);
  // Button3Click: channels 10 and 26 (indices 9 and 25) checked, the others unchecked, box by
  // box; then the five track bars to their defaults.
  void Button3Click();

  int Position(int track) const { return positions_[track]; }
  // The track bar moves to position (held within its range); when it changed, its change handler
  // runs: the adjustment takes the position and EffectsDirty is set.
  void SetPosition(int track, int position);
  // cbDrumNoteFallback: a drum note the selected kit lacks plays from the standard kit. A
  // change reaches the synthesizer at once; OK stores it, any other close takes it back, the
  // defaults button turns it on.
  bool NoteFallback() const { return noteFallback_; }
  void SetNoteFallback(bool on);

  // LabelDblClick on the caption label of a track bar.
  void LabelDblClick(int track) { SetPosition(track, kDrumTracks[track].labelTag); }
  // The value label of a track bar (decimal).
  std::string ValueText(int track) const;

 private:
  void TrackChange(int track);
  void ApplyChecks();
  // The four adjustments' positions from the engine.
  void ReadAdjustments();

  Engine& engine_;
  TKVS& settings_;
  int& level_;
  std::string workingMap_;
  std::array<char, kDrumMapLength> checks_{};
  std::array<bool, kDrumMapLength> openedDrum_{};
  std::array<int, kDrumTrackCount> positions_{};
  bool noteFallback_ = true;
};

}  // namespace tavik
