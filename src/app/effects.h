// u_effect: the effect controls' model, the reverb, chorus and delay presets, the preset file
// "DelayPresets.dat", and the deferred application of effect edits.
//
// The windows bind their widgets to EffectUnit: a widget's change calls the handler of the same
// name with the new position; when the unit itself moves controls (a preset was chosen, the
// settings were loaded) it calls ControlsChanged so the window shows the new positions. Moving
// an effect track bar only marks the effects pending; ApplyPendingEffects, run by the main
// window's timer, sends what changed. Everything here runs on the window thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/synth.h"

namespace tavik {

struct Engine;
class TKVS;

constexpr int kEffectTrackBarCount = 14;
constexpr int kAppliedEffectCount = 15;  // the 14 track bars, then the delay type

// Index of each effect track bar (its Tag).
enum EffectTrackBar : int {
  kFxReverbLevel = 0,
  kFxReverbTime,
  kFxReverbDelay,
  kFxReverbHighCut,
  kFxReverbLowCut,
  kFxChorusLevel,
  kFxChorusDelay,
  kFxChorusDepth,
  kFxChorusRate,
  kFxChorusFeedback,
  kFxChorusToReverb,
  kFxDelayLevel,
  kFxDelayTime,
  kFxDelayFeedback,
  kFxDelayType,  // index into AppliedEffectValues only
};

extern const std::array<std::int32_t, kAppliedEffectCount> DefaultEffectValues;
extern const std::array<std::uint32_t, 11> EffectEventTable;

struct TrackBarDesign {
  const char* page;     // "Reverb", "Chorus", "Delay"
  const char* caption;  // the row's caption
  int min, max, step;   // step = page size = tick spacing
  int doubleClick;      // value a double click on the row's labels puts on the track bar
};
extern const std::array<TrackBarDesign, kEffectTrackBarCount> EffectTrackBarDesign;

struct EffectPreset {
  const char* name;
  std::int32_t value;  // the macro event's value; -1 = none ("Default")
};
extern const std::array<EffectPreset, 19> ReverbPresets;  // event 30
extern const std::array<EffectPreset, 21> ChorusPresets;  // event 31
extern const std::array<const char*, 4> DelayTypeNames;   // the delay type list

struct TDelayPreset {
  std::string Name;
  std::int32_t DelayType = 3;
  std::int32_t DelayLevel = 100;
  std::int32_t DelayTime = 340;
  std::int32_t DelayFeedBack = 35;
};
using TDelayList = std::vector<TDelayPreset>;

// The two entries every preset list starts with.
TDelayList BuiltInDelayPresets();

// Ranges of the controls outside the 14 effect track bars.
constexpr int kGlobalMax = 32;  // tbReverb, tbChorus, tbStereo: 0-32
constexpr int kDXReverbMin = 1, kDXReverbMax = 20, kDXReverbDefault = 7;
constexpr int kVelocityRateMax = 200, kVelocityRateDefault = 100;
constexpr int kBoostMax = 15, kBassDefault = 4, kTrebleDefault = 8;

// The positions and texts of the effect controls, as the windows show them.
struct EffectControls {
  std::array<std::int32_t, kEffectTrackBarCount> trackBars{};  // EffectTrackBars positions
  std::array<std::string, kEffectTrackBarCount> valueLabels;   // EffectValueLabels texts
  int reverbPreset = 0;                                        // cbReverb item
  int chorusPreset = 0;                                        // cbChorus item
  int delayPreset = 0;                                         // cbDelay item
  int delayType = 3;                                           // cbDType item; -1 = none selected
  std::vector<std::string> delayPresetNames;                   // cbDelay items
  // Front panel
  int reverb = 0, chorus = 0, stereo = 0;  // tbReverb, tbChorus, tbStereo
  // Options page
  bool useDXReverb = false;
  int dxReverb = kDXReverbDefault;
  std::string dxReverbLabel = "7";  // Label43
  bool useVelocityRate = false;
  int velocityRate = kVelocityRateDefault;
  std::string velocityRateLabel = "100";  // Label44
  bool overNote = false, useGSReset = true;
  bool useDelaySysEx = false;  // cbUseDelaySysEx: read by the delay SysEx notification handler
  // Boost page
  bool useBoost = false;
  int bass = kBassDefault, treble = kTrebleDefault;
  std::string bassLabel = "4 dB", trebleLabel = "8 dB";  // lbBass, lbTreble
};

class EffectUnit {
 public:
  // The engine supplies the synthesizer, the stream (SynthStream), the channel count and the
  // processors (Dsp). It must outlive the unit.
  explicit EffectUnit(Engine& engine);

  EffectControls Controls;
  std::array<std::int32_t, kAppliedEffectCount> AppliedEffectValues = DefaultEffectValues;
  TDelayList DelayPresets = BuiltInDelayPresets();
  int SampleRate = 44100;  // the SampleRate setting, for SetDelayParams
  // Called after the unit moved controls itself; the window refreshes its widgets.
  std::function<void()> ControlsChanged;

  // --- Operations ---
  void SelectReverbPreset(int index);
  void SelectChorusPreset(int index);
  void SelectDelayPreset(int index);
  void ApplyPendingEffects();
  void LoadEffectControls(const TKVS& settings);
  // Tick positions of one effect track bar: Min, Min + Step, ... below Max.
  static std::vector<int> EffectTicks(int index);
  void LoadDelayPresets(const std::string& fileName);
  void FillDelayPresetNames(std::vector<std::string>& list) const;

  // --- Control handlers: the control now shows `position` (limited to its range) ---
  void TrackBarChange(int index, int position);  // TrackBar1 ... TrackBar14 (index = Tag)
  void cbDTypeChange(int index);
  void cbReverbChange(int index) { SelectReverbPreset(index); }
  void cbChorusChange(int index) { SelectChorusPreset(index); }
  void cbDelayChange(int index) { SelectDelayPreset(index); }
  void tbReverbChange(int position);
  void tbChorusChange(int position);
  void tbStereoChange(int position);
  void cbUseDXReverbClick(bool checked);
  void tbDXReverbChange(int position);
  void cbUseVelocityRateClick(bool checked);
  void tbVelocityRateChange(int position);
  void cbOverNoteClick(bool checked);
  void cbUseGSResetClick(bool checked);
  void cbUseBoostClick(bool checked);
  void tbBassChange(int position);
  void tbTrebleChange(int position);

  // The effect share of the engine's delay notifications (codes 2-4 of NotifyCode): while the
  // delay SysEx box is checked, a delay macro m selects preset m + 2 (-2 from a reset selects
  // "Default"), a delay time or level moves its track bar. Other codes do nothing here.
  void DelayNotification(int code, int value);

  // --- Start-up and shut-down groups of the settings (headless tools use them too) ---
  // At window creation: over-note, GS reset, delay SysEx and the starting stereo width.
  void ApplyCreationSettings(const TKVS& settings);
  // Boost, output reverb and velocity map from the settings (before the stream plays).
  void ApplyOutputSettings(const TKVS& settings);
  // Delay presets from `presetFile`, the stored presets, the global reverb, chorus and stereo
  // controls, and the 14 effect track bars with the delay type.
  void ApplyPresetSettings(const TKVS& settings, const std::string& presetFile);
  // SetDelayParams from the settings' "Delay" section (after the channels were reset).
  void ApplyDelaySettings(const TKVS& settings);
  // The controls back into the settings, as they are stored at shut-down.
  void StoreSettings(TKVS& settings) const;

 private:
  void SetTrackBarPosition(int index, int position);
  void Changed();
  Engine& e_;
};

}  // namespace tavik
