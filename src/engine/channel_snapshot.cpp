/*
 * Copies the per-channel tables of the engine into plain rows and works out why each channel
 * sounds as it does. TakeChannelSnapshot fills the rows; RuleOf and DrumSourceOf derive the
 * reasons from the same tables.
 */
#include "engine/channel_snapshot.h"

#include <algorithm>

namespace tavik {

namespace {

// The order of the tests matters: a disabled preset is reported before the key is compared, since
// its replacement in the effective bank could itself match exactly. Key 32776 is bank 128, program
// 8.
PresetRule RuleOf(const Engine& e, int ch, int bank, int program, int key) {
  if (key < 0) return PresetRule::kNone;
  if (!e.DrumChannel[ch] && e.BankSelect[ch] != e.EffectiveBank[ch] &&
      e.Mods.IsPresetDisabled(e.BankSelect[ch], program))
    return PresetRule::kDisabled;
  if (key / 256 == bank && key % 256 == program) return PresetRule::kExact;
  return e.DrumChannel[ch] ? PresetRule::kKitFallback : PresetRule::kBankFallback;
}

DrumSource DrumSourceOf(const Engine& e, int ch) {
  if (!e.DrumChannel[ch]) return DrumSource::kNotDrum;
  // The XG mark is tested before the SysEx mark, so it wins when both are set.
  if (e.XgDrumChannel[ch]) return DrumSource::kXgBank;
  if (e.SysExDrumChannel[ch]) return DrumSource::kSysEx;
  return DrumSource::kDrumMap;
}

}  // namespace

void TakeChannelSnapshot(const Engine& e, ChannelSnapshot& out) {
  const int last = std::clamp<int>(e.LastChannel, 0, kMaxChannels - 1);
  out.channels = last >= 16 ? 32 : 16;
  for (int ch = 0; ch < out.channels; ++ch) {
    ChannelRow& r = out.rows[ch];
    r.channel = ch;
    r.drum = e.DrumChannel[ch];
    r.drumBy = DrumSourceOf(e, ch);
    r.drumMap = e.DrumMapNumber[ch];
    r.mode = static_cast<StreamMode>(e.ChannelMode[ch]);
    r.bankMsb = e.ReceivedBankMsb[ch];
    r.bankLsb = e.ReceivedBankLsb[ch];
    r.program = e.ReceivedProgram[ch];
    r.askedProgram = e.ProgramNumber[ch];
    r.askedBank = e.DrumChannel[ch] ? 128 : e.BankSelect[ch];
    // Rows beyond LastChannel are still filled up to 16 or 32, but report no preset.
    r.presetKey = ch <= last ? e.PresetKey[ch] : -1;
    const int lookupBank = e.DrumChannel[ch] ? 128 : e.EffectiveBank[ch];
    r.rule = RuleOf(e, ch, lookupBank, r.askedProgram, r.presetKey);
    r.volume = e.Volume[ch];
    r.expression = e.Expression[ch];
    r.pan = e.PanPosition[ch];
    r.bendRange = e.BendRange[ch];
    r.sustain = e.SustainCount[ch] > 0;
    int held = 0;
    for (int k = 0; k < kKeys; ++k) held += e.KeyNoteCount[ch][k] > 0 ? 1 : 0;
    r.heldNotes = held;
    r.level = 0.0f;
    if (e.synth && e.SynthStream) {
      const SynthHandle h = e.synth->StreamGetChannel(e.SynthStream, ch);
      // A negative attribute result counts as silence.
      if (h) r.level = std::max(0.0f, e.synth->ChannelGetAttribute(h, kAttribChannelLevel));
    }
    r.locked = e.Locked[ch];
    r.muted = e.Muted[ch];
    r.soloed = e.Soloed[ch];
    r.audible = ChannelAudible(e, ch);
  }
}

}  // namespace tavik
