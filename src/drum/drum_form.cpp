/*
 * Holds the state behind the drum channel dialog and passes each edit to the engine straight away.
 * Box states live in checks_, track bar values in positions_, and engine data is reached through
 * OnEngine. Begin has to run before the boxes are edited, because it records the working map and
 * the drum flags that Cancel restores from. Ok merges the boxes into the stored map and copies the
 * engine's adjustments to the settings; Cancel pushes the settings back to the engine.
 */
#include "drum/drum_form.h"

#include <algorithm>

#include "engine/owner.h"

namespace tavik {

// Rows stand in DrumTrack order, since the enum value is the index. With a label offset of 64 the
// neutral position 64 reads 0, and a cut off position of 0 reads -64.
const std::array<DrumTrackInfo, kDrumTrackCount> kDrumTracks = {{
    {"tbLevel", "", "", 0, 200, 100, 0},
    {"tbReverb", "Reverb", "드럼채널의 리버브 증가값을 설정합니다. ", 0, 127, 0, 0},
    {"tbChorus", "Chorus", "드럼채널의 코러스 증가값을 설정합니다.", 0, 127, 0, 0},
    {"tbCutOff", "Cut Off", "드럼음색의 고음 대역을 삭제합니다.", 0, 64, 64, 64},
    // Tag 0 is below the range: a double click lands on the minimum, 64 (neutral).
    {"tbReson", "Resonance", "드럼음색에 공진을 추가합니다. ", 64, 127, 0, 64},
}};

std::string DrumWorkingMap(const Engine& e) {
  std::string map = kDefaultDrumMap;
  // The cap keeps ch inside the kDrumMapLength stored characters.
  const int last = std::min<int>(e.LastChannel, kDrumMapLength - 1);
  for (int ch = 0; ch <= last; ++ch) {
    const char stored = e.DrumMapString[ch];
    const bool drum = e.DrumChannel[ch];
    // A stored '1' on a channel that is not a drum channel now gives '2'; a stored '0' on the same
    // channel matches and stays '0'.
    map[ch] = (stored != '0') == drum ? stored : static_cast<char>(kDrumGrayed);
  }
  return map;
}

std::vector<int> DrumTicks(int max) {
  std::vector<int> ticks;
  // Integer division rounds down: max 127 gives 15, 31, 47, 63, 79, 95, 111. The track's minimum
  // plays no part, so marks below it can occur and the slider has to drop them.
  for (int i = 1; i <= 7; ++i) ticks.push_back(i * max / 8);
  return ticks;
}

DrumForm::DrumForm(Engine& engine, TKVS& settings, int& level)
    : engine_(engine),
      settings_(settings),
      level_(level),
      noteFallback_(settings.Drum.DrumNoteFallback != 0) {
  // Filled first because ShowDrumChecks writes only channels 0..LastChannel; the boxes beyond
  // would otherwise hold zero characters, which are no DrumCheck value.
  checks_.fill(kDrumUnchecked);
  ShowDrumChecks(kDefaultDrumMap);
  positions_[kDrumLevel] = level;
  ReadAdjustments();
  // Engine values and the carried level may lie outside a bar's range: a resonance of 0 shows as
  // 64. Only the shown position is held; the engine and level_ keep their values.
  for (int t = 0; t < kDrumTrackCount; ++t)
    positions_[t] = std::clamp(positions_[t], kDrumTracks[t].min, kDrumTracks[t].max);
}

void DrumForm::ReadAdjustments() {
  OnEngine(engine_, [&] {
    positions_[kDrumReverb] = engine_.DrumReverbAdd;
    positions_[kDrumChorus] = engine_.DrumChorusAdd;
    positions_[kDrumCutOff] = engine_.DrumCutoff;
    positions_[kDrumReson] = engine_.DrumResonance;
  });
}

std::string DrumForm::Begin() {
  OnEngine(engine_, [&] {
    // The map and the drum flags are taken in one owner call, so both describe the same moment.
    workingMap_ = DrumWorkingMap(engine_);
    for (int ch = 0; ch < kDrumMapLength; ++ch) openedDrum_[ch] = engine_.DrumChannel[ch];
  });
  ShowDrumChecks(workingMap_);
  return workingMap_;
}

void DrumForm::ShowDrumChecks(std::string_view map) {
  const int n = std::min<int>(LastChannel() + 1, static_cast<int>(map.size()));
  for (int ch = 0; ch < n; ++ch) {
    const char c = map[ch];
    // Any other character leaves the box as it is.
    if (c == kDrumUnchecked || c == kDrumChecked || c == kDrumGrayed) checks_[ch] = c;
  }
}

std::string DrumForm::ReadDrumChecks() const {
  return std::string(checks_.begin(), checks_.begin() + LastChannel() + 1);
}

void DrumForm::ApplyChecks() {
  const std::string map = ReadDrumChecks();
  // Grayed boxes go along as '2', which ApplyDrumMapString skips, so those channels keep their
  // present kind.
  OnEngine(engine_, [&] { ApplyDrumMapString(engine_, map); });
}

void DrumForm::CheckBoxClick(int ch) {
  if (ch < 0 || ch > LastChannel()) return;
  checks_[ch] = checks_[ch] == kDrumChecked ? kDrumUnchecked : kDrumChecked;
  ApplyChecks();
}

void DrumForm::Button3Click() {
  for (int ch = 0; ch <= LastChannel(); ++ch) {
    const char want = (ch == 9 || ch == 25) ? kDrumChecked : kDrumUnchecked;
    // A grayed box equals neither wanted state, so it is set too.
    if (checks_[ch] == want) continue;
    checks_[ch] = want;
    ApplyChecks();
  }
  SetPosition(kDrumLevel, 100);
  SetPosition(kDrumReverb, 0);
  SetPosition(kDrumChorus, 0);
  SetPosition(kDrumCutOff, 64);
  SetPosition(kDrumReson, 64);
  // Sent even when it was already on, as SetNoteFallback does not compare with the old value.
  SetNoteFallback(true);
}

void DrumForm::SetNoteFallback(bool on) {
  noteFallback_ = on;
  OnEngine(engine_, [&] {
    if (engine_.synth) engine_.synth->SetConfig(kConfigDrumNoteFallback, on ? 1u : 0u);
  });
}

void DrumForm::SetPosition(int track, int position) {
  if (track < 0 || track >= kDrumTrackCount) return;
  position = std::clamp(position, kDrumTracks[track].min, kDrumTracks[track].max);
  // An unchanged position neither writes to the engine nor raises EffectsDirty.
  if (positions_[track] == position) return;
  positions_[track] = position;
  TrackChange(track);
}

void DrumForm::TrackChange(int track) {
  const int p = positions_[track];
  // The switch only picks the engine field, so one owner call serves all four adjustments.
  std::int32_t Engine::*field = nullptr;
  switch (track) {
    case kDrumReverb:
      field = &Engine::DrumReverbAdd;
      break;
    case kDrumChorus:
      field = &Engine::DrumChorusAdd;
      break;
    case kDrumCutOff:
      field = &Engine::DrumCutoff;
      break;
    case kDrumReson:
      field = &Engine::DrumResonance;
      break;
    default:
      return;  // the level is carried only: no adjustment behind it
  }
  OnEngine(engine_, [&] { engine_.*field = p; });
  // Raised after the field has its new value, so whoever sees the flag finds the new adjustment.
  engine_.EffectsDirty.store(true, std::memory_order_release);
}

std::string DrumForm::ValueText(int track) const {
  return std::to_string(positions_[track] - kDrumTracks[track].labelOffset);
}

void DrumForm::FormShow() {
  const auto& d = settings_.Drum;
  SetPosition(kDrumLevel, d.Level);
  SetPosition(kDrumReverb, d.Reverb);
  SetPosition(kDrumChorus, d.Chorus);
  SetPosition(kDrumCutOff, d.CutOff);
  SetPosition(kDrumReson, d.Reson);
  // Only the member is set here; nothing is sent to the synthesizer.
  noteFallback_ = d.DrumNoteFallback != 0;
}

void DrumForm::Ok() {
  const std::string boxes = ReadDrumChecks();
  auto& d = settings_.Drum;
  OnEngine(engine_, [&] {
    // Starting from the stored map preserves what the boxes do not decide: a grayed box leaves its
    // stored character, and so do channels beyond LastChannel.
    std::string map = GetDrumMapString(engine_);
    for (std::size_t ch = 0; ch < boxes.size() && ch < map.size(); ++ch)
      if (boxes[ch] != kDrumGrayed) map[ch] = boxes[ch];
    SetDrumMapString(engine_, map);
    d.Channels = GetDrumMapString(engine_);
    d.Reverb = engine_.DrumReverbAdd;
    d.Chorus = engine_.DrumChorusAdd;
    d.CutOff = engine_.DrumCutoff;
    d.Reson = engine_.DrumResonance;
  });
  level_ = positions_[kDrumLevel];
  d.Level = level_;
  d.DrumNoteFallback = noteFallback_ ? 1 : 0;
}

void DrumForm::Cancel() {
  const auto& d = settings_.Drum;
  OnEngine(engine_, [&] {
    // Without a preceding Begin the working map is empty, so it is worked out from the engine now.
    std::string map = workingMap_.empty() ? DrumWorkingMap(engine_) : workingMap_;
    // A grayed channel whose box was clicked goes back to the state it had when the dialog
    // opened, so Cancel undoes every change the dialog made; one left grayed keeps whatever the
    // MIDI input has set since.
    for (int ch = 0; ch <= LastChannel() && ch < kDrumMapLength; ++ch)
      if (map[ch] == kDrumGrayed && checks_[ch] != kDrumGrayed)
        map[ch] = openedDrum_[ch] ? kDrumChecked : kDrumUnchecked;
    ApplyDrumMapString(engine_, map);
    engine_.DrumReverbAdd = d.Reverb;
    engine_.DrumChorusAdd = d.Chorus;
    engine_.DrumCutoff = d.CutOff;
    engine_.DrumResonance = d.Reson;
  });
  // The carried level takes the setting unclamped; only the bar position is held to the range.
  level_ = d.Level;
  positions_[kDrumLevel] =
      std::clamp(d.Level, kDrumTracks[kDrumLevel].min, kDrumTracks[kDrumLevel].max);
  ReadAdjustments();
  for (int t = 0; t < kDrumTrackCount; ++t)
    positions_[t] = std::clamp(positions_[t], kDrumTracks[t].min, kDrumTracks[t].max);
  // The fields were written directly, not through TrackChange, so the flag has to be raised here.
  engine_.EffectsDirty.store(true, std::memory_order_release);
  if (noteFallback_ != (d.DrumNoteFallback != 0)) SetNoteFallback(d.DrumNoteFallback != 0);
}

}  // namespace tavik
