/*
 * Holds the effect settings as the window sees them (Controls) and carries them to the synthesizer
 * and the DSP by commands run through OnEngine. Changes take one of two paths. The 14 effect bars
 * and the delay type only change the model and set EffectsDirty; ApplyPendingEffects later sends
 * what differs from AppliedEffectValues. The global levels, output reverb, boost, velocity and
 * option handlers issue their command at once. At start the Apply functions feed stored settings
 * through the same handlers, and StoreSettings writes the state back.
 */
#include "app/effects.h"

#include <algorithm>

#include "audio/dsp.h"
#include "engine/engine.h"
#include "engine/owner.h"
#include "settings/kvs.h"
#include "settings/text_file.h"

namespace tavik {

// One value for each effect bar, in bar order, then the delay type as the last entry: 3, which is
// the fourth name in DelayTypeNames.
const std::array<std::int32_t, kAppliedEffectCount> DefaultEffectValues = {
    100, 2100, 171, 90, 2000, 100, 171, 49, 25, 100, 0, 100, 340, 35, 3};

// Indexed by bar number, so the order must match the first 11 bars. The three delay bars have no
// event here, because the delay runs in the DSP and not in the synthesizer.
const std::array<std::uint32_t, 11> EffectEventTable = {
    kEventReverbLevel,  kEventReverbTime,     kEventReverbDelay,   kEventReverbHighCut,
    kEventReverbLowCut, kEventChorusLevel,    kEventChorusDelay,   kEventChorusDepth,
    kEventChorusRate,   kEventChorusFeedback, kEventChorusToReverb};

// The position in this table is the bar number used throughout. The ranges also guard the engine,
// since SetTrackBarPosition clamps to them whatever the source of a value.
const std::array<TrackBarDesign, kEffectTrackBarCount> EffectTrackBarDesign = {{
    {"Reverb", "Level", 0, 200, 10, 100},
    {"Reverb", "Time", 0, 6000, 300, 2100},
    {"Reverb", "Delay", 0, 1000, 50, 171},
    {"Reverb", "High cutoff", 0, 11200, 560, 90},
    {"Reverb", "Low cutoff", 0, 11200, 560, 5600},
    {"Chorus", "Level", 0, 200, 10, 100},
    {"Chorus", "Delay", 0, 1000, 50, 171},
    {"Chorus", "Depth", 0, 300, 15, 49},
    {"Chorus", "Rate", 0, 150, 8, 25},
    {"Chorus", "Feedback", 0, 200, 10, 100},
    {"Chorus", "To reverb", 0, 200, 10, 0},
    {"Delay", "Level", 0, 200, 10, 100},
    {"Delay", "Time", 10, 1000, 50, 340},
    {"Delay", "Feedback", 0, 100, 10, 35},
}};

// The settings store the index and not the value, so inserting or moving an entry would change
// what a saved file selects. Entry 0 is handled without an event, so its -1 is never sent.
const std::array<EffectPreset, 19> ReverbPresets = {{
    {"Default", -1},         {"Off", 0},
    {"GS Room 1", 0x8000},   {"GS Room 2", 0x8001},
    {"GS Room 3", 0x8002},   {"GS Hall 1", 0x8003},
    {"GS Hall 2", 0x8004},   {"GS Plate", 0x8005},
    {"XG Hall 1", 0x0100},   {"XG Hall 2", 0x0101},
    {"XG Room 1", 0x0200},   {"XG Room 2", 0x0201},
    {"XG Room 3", 0x0202},   {"XG Stage 1", 0x0300},
    {"XG Stage 2", 0x0301},  {"XG Plate", 0x0400},
    {"XG WhiteRm", 0x1000},  {"XG Tunnel", 0x1100},
    {"XG Basement", 0x1300},
}};

// Stored by index like the reverb presets: add new entries at the end only.
const std::array<EffectPreset, 21> ChorusPresets = {{
    {"Default", -1},           {"Off", 0},
    {"GS Chorus 1", 0x8000},   {"GS Chorus 2", 0x8001},
    {"GS Chorus 3", 0x8002},   {"GS Chorus 4", 0x8003},
    {"GS Feedback", 0x8004},   {"GS Flanger", 0x8005},
    {"GS Delay", 0x8006},      {"GS Delay (FB)", 0x8007},
    {"XG Chorus 1 ", 0x4100},  {"XG Chorus 2 ", 0x4101},
    {"XG Chorus 3 ", 0x4102},  {"XG Chorus 4 ", 0x4108},
    {"XG Celeste 1 ", 0x4200}, {"XG Celeste 2 ", 0x4201},
    {"XG Celeste 3 ", 0x4202}, {"XG Celeste 4 ", 0x4208},
    {"XG Flanger 1 ", 0x4300}, {"XG Flanger 2 ", 0x4301},
    {"XG Flanger 3 ", 0x4308},
}};

// The index is the delay type number passed to the DSP.
const std::array<const char*, 4> DelayTypeNames = {"사용안함", "모노", "패닝", "중앙"};

// These two must stay first and in this order: SelectDelayPreset takes index 1 as "Off", and
// DelayNotification skips both by adding 2.
TDelayList BuiltInDelayPresets() {
  return {TDelayPreset{"Default", 3, 100, 340, 35}, TDelayPreset{"Off", 0, 0, 10, 0}};
}

namespace {

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// Writes the model directly instead of through the handlers, so that creating the unit neither
// sets EffectsDirty nor sends a command.
EffectUnit::EffectUnit(Engine& engine) : e_(engine) {
  for (int k = 0; k < kEffectTrackBarCount; ++k) {
    Controls.trackBars[k] = DefaultEffectValues[k];
    Controls.valueLabels[k] = std::to_string(DefaultEffectValues[k]);
  }
  Controls.delayType = DefaultEffectValues[kFxDelayType];
  FillDelayPresetNames(Controls.delayPresetNames);
}

// Tells the window to redraw after the model changed by something other than the control itself.
// The callback is optional.
void EffectUnit::Changed() {
  if (ControlsChanged) ControlsChanged();
}

// ---- Effect track bars ----

void EffectUnit::SetTrackBarPosition(int index, int position) {
  if (index < 0 || index >= kEffectTrackBarCount) return;
  const TrackBarDesign& d = EffectTrackBarDesign[index];
  // Clamped before the comparison, so that pushing a bar beyond its end counts as no move: 250 on
  // a level bar already at 200 changes nothing.
  position = Clamp(position, d.min, d.max);
  if (Controls.trackBars[index] == position) return;  // a track bar reports real moves only
  Controls.trackBars[index] = position;
  Controls.valueLabels[index] = std::to_string(position);
  // Nothing is sent here. Several moves before the next ApplyPendingEffects therefore cost one
  // event for each bar, with its last position.
  e_.EffectsDirty = true;
}

void EffectUnit::TrackBarChange(int index, int position) { SetTrackBarPosition(index, position); }

// An index outside the list becomes -1, no selection. The flag is set even for an unchanged type;
// ApplyPendingEffects then finds no difference and sends nothing for it.
void EffectUnit::cbDTypeChange(int index) {
  Controls.delayType = (index >= 0 && index < static_cast<int>(DelayTypeNames.size())) ? index : -1;
  e_.EffectsDirty = true;
}

// Tick positions from the minimum in page steps, without the maximum: the delay time (10 to 1000,
// step 50) gives 10, 60 and so on up to 960, 20 ticks. The step must be above 0, or the loop would
// not end.
std::vector<int> EffectUnit::EffectTicks(int index) {
  std::vector<int> ticks;
  if (index < 0 || index >= kEffectTrackBarCount) return ticks;
  const TrackBarDesign& d = EffectTrackBarDesign[index];
  for (int v = d.min; v < d.max; v += d.step) ticks.push_back(v);
  return ticks;
}

// ---- Presets ----

namespace {

// Runs a macro preset: the macro event, then the track bars read back from the synthesizer and
// taken as already applied, so the macro's own values are not sent again.
template <std::size_t N>
void SelectMacroPreset(EffectUnit& u, Engine& e, const std::array<EffectPreset, N>& table,
                       int index, std::uint32_t macroEvent, int first, int count,
                       void (EffectUnit::*setBar)(int, int)) {
  // "Default" is no macro. It only moves the bars, and as AppliedEffectValues is left alone, the
  // next ApplyPendingEffects sends those that differ.
  if (index == 0) {
    for (int k = first; k < first + count; ++k) (u.*setBar)(k, DefaultEffectValues[k]);
    return;
  }
  // Zeroed so that the loop after the command reads defined values even when there is no
  // synthesizer to fill them.
  std::array<std::uint32_t, kEffectTrackBarCount> values{};
  // The results are read right after this call, so OnEngine must have finished the command when it
  // returns. Sending the macro and reading its values in one command keeps other commands from
  // changing them in between.
  OnEngine(e, [&] {
    Synth* synth = e.synth;
    if (synth == nullptr) return;
    const SynthHandle stream = e.SynthStream;
    synth->StreamEvent(stream, 0, macroEvent, table[index].value);
    for (int k = first; k < first + count; ++k)
      values[k] = synth->StreamGetEvent(stream, 0, EffectEventTable[k]);
  });
  // The limit keeps the cast from going negative: a reading of 0xFFFFFFFF becomes 0x7FFFFFFF and
  // then the bar's maximum, where -1 would have ended at the minimum.
  for (int k = first; k < first + count; ++k) {
    (u.*setBar)(k, static_cast<int>(std::min<std::uint32_t>(values[k], 0x7FFFFFFF)));
    // Takes the bar's clamped position and not the raw reading. Otherwise a macro value beyond the
    // bar's range would look like a change, and the clamped one would be sent over it.
    u.AppliedEffectValues[k] = u.Controls.trackBars[k];
  }
}

}  // namespace

void EffectUnit::SelectReverbPreset(int index) {
  // A stored index beyond the list (a hand-edited file) selects "Default" instead of reading
  // past the table.
  if (index < 0 || index >= static_cast<int>(ReverbPresets.size())) index = 0;
  Controls.reverbPreset = index;
  // Covers the five reverb bars, 0 to 4.
  SelectMacroPreset(*this, e_, ReverbPresets, index, kEventReverbMacro, kFxReverbLevel, 5,
                    &EffectUnit::TrackBarChange);
  Changed();
}

// Works like SelectReverbPreset, for the six chorus bars, 5 to 10, which include the
// chorus-to-reverb level.
void EffectUnit::SelectChorusPreset(int index) {
  if (index < 0 || index >= static_cast<int>(ChorusPresets.size())) index = 0;
  Controls.chorusPreset = index;
  SelectMacroPreset(*this, e_, ChorusPresets, index, kEventChorusMacro, kFxChorusLevel, 6,
                    &EffectUnit::TrackBarChange);
  Changed();
}

// Unlike the other two, a delay preset is no synthesizer macro: its four values come from
// DelayPresets, and the delay itself is installed on or removed from each channel.
void EffectUnit::SelectDelayPreset(int index) {
  OnEngine(e_, [&] {
    if (e_.synth == nullptr) return;
    const int last = e_.LastChannel;
    for (int ch = 0; ch <= last; ++ch) {
      // Only "Off" removes the delay. An index beyond the list installs it, which fits the
      // "Default" entry it is turned into below.
      if (index == 1)
        e_.Dsp.RemoveChannelDelay(*e_.synth, e_.SynthStream, ch);
      else
        e_.Dsp.InstallChannelDelay(*e_.synth, e_.SynthStream, ch);
    }
  });
  // The length depends on the preset file, so an index stored earlier can be too large once the
  // file has become shorter.
  if (index < 0 || index >= static_cast<int>(DelayPresets.size())) index = 0;
  const TDelayPreset& p = DelayPresets[index];
  Controls.delayPreset = index;
  // Preset values come from a text file and are not checked while loading. An unknown type becomes
  // -1 here, and the calls below clamp the rest: a time of 5 becomes 10.
  Controls.delayType = (p.DelayType >= 0 && p.DelayType < static_cast<int>(DelayTypeNames.size()))
                           ? p.DelayType
                           : -1;
  SetTrackBarPosition(kFxDelayLevel, p.DelayLevel);
  SetTrackBarPosition(kFxDelayTime, p.DelayTime);
  SetTrackBarPosition(kFxDelayFeedback, p.DelayFeedBack);
  // Set here as well because two presets may differ in their type alone, in which case no bar
  // moves.
  e_.EffectsDirty = true;
  Changed();
}

void EffectUnit::ApplyPendingEffects() {
  // What changed is the window's to know; the sending, the drum channels' levels and the delay
  // are the owner's, in one command so that no MIDI message lands between reading a level and
  // sending it.
  std::array<bool, kFxChorusToReverb + 1> send{};
  // Records the new values and marks which ones to send. Bars set by a macro preset already match
  // and are passed over.
  for (int k = 0; k <= kFxChorusToReverb; ++k) {
    const int pos = Controls.trackBars[k];
    if (pos == AppliedEffectValues[k]) continue;
    AppliedEffectValues[k] = pos;
    send[k] = true;
  }
  // One flag is enough for the delay, because SetDelayParams takes its four values together.
  bool delayChanged = false;
  for (int k = kFxDelayLevel; k <= kFxDelayFeedback; ++k) {
    if (Controls.trackBars[k] == AppliedEffectValues[k]) continue;
    AppliedEffectValues[k] = Controls.trackBars[k];
    delayChanged = true;
  }
  if (Controls.delayType != AppliedEffectValues[kFxDelayType]) {
    AppliedEffectValues[kFxDelayType] = Controls.delayType;
    delayChanged = true;
  }
  // The command works on this copy, not on the members that belong to the window's side.
  const std::array<std::int32_t, kAppliedEffectCount> applied = AppliedEffectValues;
  const int rate = SampleRate;

  OnEngine(e_, [&] {
    // Cleared first: whatever sets it while this runs is another command, after this one.
    e_.EffectsDirty.store(false, std::memory_order_release);
    Synth* synth = e_.synth;
    const SynthHandle stream = e_.SynthStream;
    for (int k = 0; k <= kFxChorusToReverb; ++k)
      if (send[k] && synth != nullptr)
        synth->StreamEvent(stream, 0, EffectEventTable[k], static_cast<std::uint32_t>(applied[k]));

    const int last = e_.LastChannel;
    for (int ch = 0; ch <= last; ++ch) {
      // Melodic channels are not touched: the four offsets below apply to drum parts only.
      if (!e_.DrumChannel[ch]) continue;
      // Compares the drum offset with the one last applied to this channel. On a difference it
      // sends the channel's complete level, computed afresh by the given function, and not the
      // offset itself.
      auto resend = [&](std::int32_t now, std::int32_t& appliedNow, std::uint32_t event,
                        int (*level)(const Engine&, int)) {
        if (now == appliedNow) return;
        if (synth != nullptr)
          synth->StreamEvent(stream, ch, event, static_cast<std::uint32_t>(level(e_, ch)));
        appliedNow = now;
      };
      resend(e_.DrumReverbAdd, e_.AppliedDrumReverb[ch], kEventReverb, &ReverbLevel);
      resend(e_.DrumChorusAdd, e_.AppliedDrumChorus[ch], kEventChorus, &ChorusLevel);
      resend(e_.DrumCutoff, e_.AppliedDrumCutoff[ch], kEventCutoff, &CutoffLevel);
      resend(e_.DrumResonance, e_.AppliedDrumResonance[ch], kEventResonance, &ResonanceLevel);
    }
    // Needs no synthesizer, so the DSP has the right values before a stream exists. Note the order
    // of arguments: type, time, level, feedback.
    if (delayChanged) {
      e_.Dsp.SetDelayParams(rate, applied[kFxDelayType], applied[kFxDelayTime],
                            applied[kFxDelayLevel], applied[kFxDelayFeedback]);
    }
  });
}

// Moves the bars to the stored fine settings without sending them; they go out with the next
// ApplyPendingEffects.
void EffectUnit::LoadEffectControls(const TKVS& s) {
  // In bar order, the same order in which StoreSettings reads AppliedEffectValues; change both
  // together.
  const std::int32_t values[kEffectTrackBarCount] = {
      s.Reverb.Level,    s.Reverb.Time,  s.Reverb.Delay, s.Reverb.HighCutoff, s.Reverb.LowCutoff,
      s.Chorus.Level,    s.Chorus.Delay, s.Chorus.Depth, s.Chorus.Rate,       s.Chorus.FeedBack,
      s.Chorus.ToReverb, s.Delay.Level,  s.Delay.Time,   s.Delay.FeedBack};
  for (int k = 0; k < kEffectTrackBarCount; ++k) SetTrackBarPosition(k, values[k]);
  const int type = s.Delay.DelayType;
  // Skipped when equal, because cbDTypeChange sets EffectsDirty in any case.
  if (type != Controls.delayType) cbDTypeChange(type);
  Changed();
}

void EffectUnit::LoadDelayPresets(const std::string& fileName) {
  // Starts from the built-in entries each time, so that loading again does not add the file's
  // presets twice.
  DelayPresets = BuiltInDelayPresets();
  // An index and not a pointer, since push_back may move the entries. Keys that come before the
  // first heading change entry 1.
  std::size_t current = 1;
  std::vector<std::string> lines;
  if (!ReadTextLines(fileName, &lines)) return;  // no preset file: the built-in entries only
  std::string lastName;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      const std::size_t close = line.find(']');
      // "[Long]" gives "Long". A heading without a closing bracket still starts a new preset,
      // under the previous heading's name. Repeated names are kept as separate entries.
      if (close != std::string::npos) lastName = line.substr(1, close - 1);
      TDelayPreset p;  // the "Default" values
      p.Name = lastName;
      DelayPresets.push_back(std::move(p));
      current = DelayPresets.size() - 1;
      continue;
    }
    const std::size_t eq = line.find('=');
    // Blank lines and other text without an equals sign are passed over. The first equals sign
    // divides key from value.
    if (eq == std::string::npos) continue;
    const std::string key = Trim(std::string_view(line).substr(0, eq));
    const std::string value = Trim(std::string_view(line).substr(eq + 1));
    TDelayPreset& p = DelayPresets[current];
    std::int32_t* field = nullptr;
    if (EqualsNoCase(key, "DelayType"))
      field = &p.DelayType;
    else if (EqualsNoCase(key, "DelayLevel"))
      field = &p.DelayLevel;
    else if (EqualsNoCase(key, "DelayTime"))
      field = &p.DelayTime;
    else if (EqualsNoCase(key, "DelayFeedBack"))
      field = &p.DelayFeedBack;
    // The present value serves as the fallback, and a key that is missing keeps its default.
    // Unknown keys have no field and are ignored.
    if (field != nullptr) *field = ParseIntDef(value, *field);
  }
}

// Keeps the order of DelayPresets, so that an index in the list is also the preset's index.
void EffectUnit::FillDelayPresetNames(std::vector<std::string>& list) const {
  list.clear();
  for (const TDelayPreset& p : DelayPresets) list.push_back(p.Name);
}

// ---- Front panel and option handlers ----

void EffectUnit::tbReverbChange(int position) {
  Controls.reverb = Clamp(position, 0, kGlobalMax);
  // A position counts for 4 steps of the MIDI range: 10 adds 40, and the cap turns 32 * 4 = 128
  // into 127.
  const int add = std::min(127, Controls.reverb * 4);
  // One command: a CC91 lands before (and is recomputed here) or after (and sends its own).
  OnEngine(e_, [&] {
    // Set before the loop so that the levels sent are computed with the new value, and before the
    // null test so that it is kept for a later stream.
    e_.GlobalReverbAdd = add;
    if (e_.synth == nullptr) return;
    const int last = e_.LastChannel;
    for (int ch = 0; ch <= last; ++ch)
      e_.synth->StreamEvent(e_.SynthStream, ch, kEventReverb,
                            static_cast<std::uint32_t>(ReverbLevel(e_, ch)));
  });
}

// Works like tbReverbChange, with the chorus level of each channel.
void EffectUnit::tbChorusChange(int position) {
  Controls.chorus = Clamp(position, 0, kGlobalMax);
  const int add = std::min(127, Controls.chorus * 4);
  OnEngine(e_, [&] {
    e_.GlobalChorusAdd = add;
    if (e_.synth == nullptr) return;
    const int last = e_.LastChannel;
    for (int ch = 0; ch <= last; ++ch)
      e_.synth->StreamEvent(e_.SynthStream, ch, kEventChorus,
                            static_cast<std::uint32_t>(ChorusLevel(e_, ch)));
  });
}

void EffectUnit::tbStereoChange(int position) {
  Controls.stereo = Clamp(position, 0, kGlobalMax);
  // Position 16 is a width of 1.0, and 8 is 0.5.
  const float width = static_cast<float>(Controls.stereo) / 16.0f;
  OnEngine(e_, [&] { e_.Dsp.StereoWidth = width; });
}

// Turning the reverb on passes the level the model holds, so a level chosen while it was off takes
// effect now.
void EffectUnit::cbUseDXReverbClick(bool checked) {
  Controls.useDXReverb = checked;
  const int level = Controls.dxReverb;
  OnEngine(e_, [&] {
    if (e_.synth == nullptr) return;
    if (checked)
      e_.Dsp.EnableOutputReverb(*e_.synth, e_.SynthStream, level);
    else
      e_.Dsp.DisableOutputReverb(*e_.synth, e_.SynthStream);
  });
}

void EffectUnit::tbDXReverbChange(int position) {
  Controls.dxReverb = Clamp(position, kDXReverbMin, kDXReverbMax);
  Controls.dxReverbLabel = std::to_string(Controls.dxReverb);
  const int level = Controls.dxReverb;
  OnEngine(e_, [&] {
    if (e_.synth != nullptr) e_.Dsp.SetOutputReverbLevel(*e_.synth, level);
  });
}

// Switches only the use of the map; tbVelocityRateChange fills it.
void EffectUnit::cbUseVelocityRateClick(bool checked) {
  Controls.useVelocityRate = checked;
  OnEngine(e_, [&] { e_.VelocityRateEnabled = checked; });
}

void EffectUnit::tbVelocityRateChange(int position) {
  Controls.velocityRate = Clamp(position, 0, kVelocityRateMax);
  Controls.velocityRateLabel = std::to_string(Controls.velocityRate);
  // The curve is computed here, so that the command has only 128 numbers to copy. Filling the map
  // inside one command means no note is shaped by a half-changed one.
  std::array<std::int32_t, 128> map;
  for (int i = 0; i < 128; ++i) map[i] = ShapeCurve(Controls.velocityRate, i);
  OnEngine(e_, [&] {
    for (int i = 0; i < 128; ++i) e_.VelocityMap[i] = map[i];
  });
}

void EffectUnit::cbOverNoteClick(bool checked) {
  Controls.overNote = checked;
  OnEngine(e_, [&] { e_.OverNoteEnabled = checked; });
}

void EffectUnit::cbUseGSResetClick(bool checked) {
  Controls.useGSReset = checked;
  OnEngine(e_, [&] { e_.GSResetEnabled = checked; });
}

// The gains are copied first because the command must not read the window's model. The flag is set
// even without a synthesizer; the effects themselves need one.
void EffectUnit::cbUseBoostClick(bool checked) {
  Controls.useBoost = checked;
  const int bass = Controls.bass, treble = Controls.treble;
  OnEngine(e_, [&] {
    e_.Dsp.BoostEnabled = checked;
    if (e_.synth == nullptr) return;
    if (checked) {
      e_.Dsp.SetBassBoost(*e_.synth, e_.SynthStream, bass);
      e_.Dsp.SetTrebleBoost(*e_.synth, e_.SynthStream, treble);
    } else {
      e_.Dsp.RemoveBassBoost(*e_.synth, e_.SynthStream);
      e_.Dsp.RemoveTrebleBoost(*e_.synth, e_.SynthStream);
    }
  });
}

void EffectUnit::tbBassChange(int position) {
  Controls.bass = Clamp(position, 0, kBoostMax);
  Controls.bassLabel = std::to_string(Controls.bass) + " dB";
  const int gain = Controls.bass;
  OnEngine(e_, [&] {
    if (e_.synth != nullptr) e_.Dsp.SetBassBoost(*e_.synth, e_.SynthStream, gain);
  });
}

void EffectUnit::tbTrebleChange(int position) {
  Controls.treble = Clamp(position, 0, kBoostMax);
  Controls.trebleLabel = std::to_string(Controls.treble) + " dB";
  const int gain = Controls.treble;
  OnEngine(e_, [&] {
    if (e_.synth != nullptr) e_.Dsp.SetTrebleBoost(*e_.synth, e_.SynthStream, gain);
  });
}

// Reacts to delay messages received in the MIDI data, and only while the option is on.
void EffectUnit::DelayNotification(int code, int value) {
  if (!Controls.useDelaySysEx) return;
  switch (code) {
    case kNotifyDelayMacro:
      // The macro number counts from 0 and the first two presets are built in, so 0 selects the
      // first preset of the file, index 2. A number beyond the list ends at "Default".
      SelectDelayPreset(value + 2);
      break;
    case kNotifyDelayTime:
      TrackBarChange(kFxDelayTime, value);
      // The bar moved without the user, so the window has to be told; TrackBarChange does not do
      // that.
      Changed();
      break;
    case kNotifyDelayLevel:
      TrackBarChange(kFxDelayLevel, value);
      Changed();
      break;
    default:
      break;
  }
}

// ---- Settings ----

void EffectUnit::ApplyCreationSettings(const TKVS& s) {
  Controls.stereo = Clamp(s.KVS.StereoEh, 0, kGlobalMax);
  const float width = static_cast<float>(Controls.stereo) / 16.0f;
  OnEngine(e_, [&] { e_.Dsp.StereoWidth = width; });
  // Only 1 counts as on, here and for the other stored switches; a different number means off.
  Controls.useDelaySysEx = s.Delay.UseDelaySysEx == 1;
  cbOverNoteClick(s.KVS.OverNote == 1);
  cbUseGSResetClick(s.KVS.UseGSReset == 1);
  Changed();
}

void EffectUnit::ApplyOutputSettings(const TKVS& s) {
  // A check box runs its click handler only when its state changes; a track bar's change
  // handler runs here in any case.
  const bool boost = s.Boost.Use == 1;
  // Set before the gain handlers run, also when the check box does not change and its click
  // handler is skipped.
  OnEngine(e_, [&] { e_.Dsp.BoostEnabled = boost; });
  if (boost != Controls.useBoost) cbUseBoostClick(boost);
  tbBassChange(s.Boost.Bass);
  tbTrebleChange(s.Boost.Treble);

  const bool dx = s.DXReverb.Use == 1;
  if (dx != Controls.useDXReverb) cbUseDXReverbClick(dx);
  tbDXReverbChange(s.DXReverb.Level);

  const bool vel = s.VelocityRate.Use == 1;
  if (vel != Controls.useVelocityRate) cbUseVelocityRateClick(vel);
  // Runs even when the rate is off, so that the map is ready when the user turns it on.
  tbVelocityRateChange(s.VelocityRate.Level);
  Changed();
}

void EffectUnit::ApplyPresetSettings(const TKVS& s, const std::string& presetFile) {
  // Must come before SelectDelayPreset, which looks the stored index up in the list loaded here.
  LoadDelayPresets(presetFile);
  FillDelayPresetNames(Controls.delayPresetNames);
  SelectReverbPreset(s.Reverb.Preset);
  SelectChorusPreset(s.Chorus.Preset);
  SelectDelayPreset(s.Delay.Preset);
  tbReverbChange(s.KVS.GlobalReverb);
  tbChorusChange(s.KVS.GlobalChorus);
  tbStereoChange(s.KVS.StereoEh);
  // The user's stored fine settings override what the macro presets set.
  LoadEffectControls(s);
}

// Hands the stored delay values straight to the DSP. The model and AppliedEffectValues stay as
// they are, so this does not count as a change already applied.
void EffectUnit::ApplyDelaySettings(const TKVS& s) {
  OnEngine(e_, [&] {
    e_.Dsp.SetDelayParams(SampleRate, s.Delay.DelayType, s.Delay.Time, s.Delay.Level,
                          s.Delay.FeedBack);
  });
}

void EffectUnit::StoreSettings(TKVS& s) const {
  // The fine settings are saved as last applied, not as the bars stand: a move that
  // ApplyPendingEffects has not handled yet is not stored.
  const auto& a = AppliedEffectValues;
  s.Reverb.Preset = Controls.reverbPreset;
  s.Chorus.Preset = Controls.chorusPreset;
  s.Delay.Preset = Controls.delayPreset;
  s.Reverb.Level = a[0];
  s.Reverb.Time = a[1];
  s.Reverb.Delay = a[2];
  s.Reverb.HighCutoff = a[3];
  s.Reverb.LowCutoff = a[4];
  s.Chorus.Level = a[5];
  s.Chorus.Delay = a[6];
  s.Chorus.Depth = a[7];
  s.Chorus.Rate = a[8];
  s.Chorus.FeedBack = a[9];
  s.Chorus.ToReverb = a[10];
  s.Delay.Level = a[11];
  s.Delay.Time = a[12];
  s.Delay.FeedBack = a[13];
  s.Delay.DelayType = a[14];
  // The global levels are read from the engine in a command, which must be complete before the two
  // lines that follow it.
  int reverb = 0, chorus = 0;
  OnEngine(e_, [&] {
    reverb = e_.GlobalReverbAdd;
    chorus = e_.GlobalChorusAdd;
  });
  // Undoes the factor of 4 from tbReverbChange: 40 / 4 = 10.
  s.KVS.GlobalReverb = reverb / 4;
  s.KVS.GlobalChorus = chorus / 4;
  s.KVS.StereoEh = Controls.stereo;
  s.DXReverb.Use = Controls.useDXReverb ? 1 : 0;
  s.DXReverb.Level = Controls.dxReverb;
  s.VelocityRate.Use = Controls.useVelocityRate ? 1 : 0;
  s.VelocityRate.Level = Controls.velocityRate;
  s.Delay.UseDelaySysEx = Controls.useDelaySysEx ? 1 : 0;
  s.KVS.OverNote = Controls.overNote ? 1 : 0;
  s.KVS.UseGSReset = Controls.useGSReset ? 1 : 0;
  s.Boost.Use = Controls.useBoost ? 1 : 0;
  s.Boost.Bass = Controls.bass;
  s.Boost.Treble = Controls.treble;
}

}  // namespace tavik
