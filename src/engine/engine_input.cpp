// u_midi: MidiInputCallback, the translation of every incoming message into synthesizer events.
#include <algorithm>
#include <iterator>

#include "engine/engine.h"
#include "engine/sysex.h"

namespace tavik {

namespace {

constexpr std::uint32_t kNoEvent = 0;

inline void LoadSamples(Engine& e, int bank, int program) {
  if (e.LoadingType != 1) return;
  void* user = e.LoadPresetSamplesUser;
  if (const Engine::LoadPresetSamplesFn load = e.LoadPresetSamples) load(user, bank, program);
}

void ClearKeys(Engine& e, int ch) { ClearChannelKeys(e, ch); }

// Count down one note of the key (never below 0); with over-note merging the note end is held back
// while another note-on of the key is still open.
void EndNote(Engine& e, int ch, int k) {
  std::int32_t& count = e.KeyNoteCount[ch][k];
  const std::int32_t n = count > 0 ? count - 1 : 0;
  count = n;
  if (e.OverNoteEnabled && n > 0) return;
  Send(e, ch, kEventNote, static_cast<std::uint32_t>(k));
}

void NoteOff(Engine& e, int ch, int k) {
  SetKeyVelocity(e, ch, k, 0);
  EndNote(e, ch, k);
}

void NoteOn(Engine& e, int ch, int k, int v, SourceTag source) {
  if (v > 0) e.KeySource[ch][k] = source;
  SetKeyVelocity(e, ch, k, v);
  if (v >= 5) {
    e.ChannelActivity[ch].store(100, std::memory_order_relaxed);
    if (e.PresetChanged[ch]) RecordPlayedPreset(e, ch);
  }
  if (v == 0) {
    EndNote(e, ch, k);
    return;
  }
  const int n = ++e.KeyNoteCount[ch][k];
  if (e.OverNoteEnabled && n > 1) Send(e, ch, kEventNote, static_cast<std::uint32_t>(k));
  const int w = e.VelocityRateEnabled ? std::clamp<int>(e.VelocityMap[v], 0, 127) : v;
  Send(e, ch, kEventNote, static_cast<std::uint32_t>(k + 256 * w));
}

// Switch controllers 64, 65, 67: a repeated switch-on is dropped with over-note merging. owner
// (when given) records who switched it on last.
bool SwitchCount(Engine& e, std::int32_t& count, int d2, SourceTag* owner = nullptr,
                 SourceTag source = 0) {
  if (d2 < 64) {
    count = 0;
    return true;
  }
  if (owner) *owner = source;
  count += 1;
  return !(e.OverNoteEnabled && count > 1);
}

// Selecting an (N)RPN byte: the other kind is deselected and the data bytes start over.
void SelectParameter(Engine& e, int ch, bool rpn, bool msb, int d2) {
  std::int32_t& sel = rpn ? e.RpnSelect[ch] : e.NrpnSelect[ch];
  int cur = sel;
  if (cur < 0) cur = 0;
  sel = msb ? ((cur & 0xFF) | (d2 * 256)) : ((cur & 0xFF00) | d2);
  (rpn ? e.NrpnSelect[ch] : e.RpnSelect[ch]) = -1;
  e.DataEntryMsb[ch] = 0;
  e.DataEntryLsb[ch] = 0;
}

// A sound parameter of a channel, set by a sound controller (CC71-75) or by an NRPN: the value the
// channel keeps, the event, and the level sent (the value combined with the preset's settings).
struct SoundParameter {
  ChannelTable<std::int32_t> Engine::*value;
  std::uint32_t event;
  int (*level)(const Engine&, int);
};

constexpr SoundParameter kResonance{&Engine::ResonanceValue, kEventResonance, ResonanceLevel};
constexpr SoundParameter kRelease{&Engine::ReleaseValue, kEventRelease, ReleaseLevel};
constexpr SoundParameter kAttack{&Engine::AttackValue, kEventAttack, AttackLevel};
constexpr SoundParameter kCutoff{&Engine::CutoffValue, kEventCutoff, CutoffLevel};
constexpr SoundParameter kDecay{&Engine::DecayValue, kEventDecay, DecayLevel};

// CC71 to CC75, in controller order.
constexpr const SoundParameter* kSoundControllers[] = {&kResonance, &kRelease, &kAttack, &kCutoff,
                                                       &kDecay};

struct NrpnSound {
  int nrpn;
  const SoundParameter* parameter;
};
// The NRPNs (MSB * 256 + LSB) that set a channel's sound parameter through data entry.
constexpr NrpnSound kNrpnSounds[] = {
    {288, &kCutoff}, {289, &kResonance}, {355, &kAttack}, {356, &kDecay}, {358, &kRelease}};

const SoundParameter* NrpnSoundParameter(int nrpn) {
  for (const NrpnSound& n : kNrpnSounds)
    if (n.nrpn == nrpn) return n.parameter;
  return nullptr;
}

void SetSoundParameter(Engine& e, int ch, const SoundParameter& p, int v, std::uint32_t& event,
                       std::uint32_t& param) {
  (e.*p.value)[ch] = v;
  event = p.event;
  param = p.level(e, ch);
}

// Drum instrument NRPNs: MSB 20 to 30 chooses the parameter (kNoEvent: none), the LSB is the key.
constexpr int kFirstDrumNrpnMsb = 20;
constexpr std::uint32_t kDrumNrpnEvents[] = {
    kEventDrumCutoff,     kEventDrumResonance, kNoEvent,        kNoEvent,
    kEventDrumCoarseTune, kEventDrumFineTune,  kEventDrumLevel, kNoEvent,
    kEventDrumPan,        kEventDrumReverb,    kEventDrumChorus};

void DataEntry(Engine& e, int ch, int controller, int d2, std::uint32_t& event,
               std::uint32_t& param) {
  const int rpn = e.RpnSelect[ch];
  const int nrpn = e.NrpnSelect[ch];
  enum { kNone, kBend, kFine, kCoarse, kSound } target = kNone;
  const SoundParameter* sound = nullptr;
  if (rpn < 0 && nrpn < 0) {
    target = kBend;
  } else if (rpn >= 0) {
    if (rpn == 0)
      target = kBend;
    else if (rpn == 1)
      target = kFine;
    else if (rpn == 2)
      target = kCoarse;
  } else if ((sound = NrpnSoundParameter(nrpn)) != nullptr) {
    target = kSound;
  }
  if (target != kNone) {
    if (controller == 6)
      e.DataEntryMsb[ch] = d2;
    else
      e.DataEntryLsb[ch] = d2;
    const int msb = e.DataEntryMsb[ch];
    switch (target) {
      case kBend:
        e.BendRange[ch] = msb;
        event = kEventBendRange;
        param = msb;
        break;
      case kFine:
        event = kEventFineTune;
        param = msb * 128 + e.DataEntryLsb[ch];
        break;
      case kCoarse:
        event = kEventCoarseTune;
        param = msb;
        break;
      case kSound:
        SetSoundParameter(e, ch, *sound, msb, event, param);
        break;
      case kNone:
        break;
    }
    return;
  }
  if (nrpn >= kFirstDrumNrpnMsb * 256 && controller == 6) {
    const std::size_t i = static_cast<std::size_t>(nrpn / 256 - kFirstDrumNrpnMsb);
    const std::uint32_t drumEvent = i < std::size(kDrumNrpnEvents) ? kDrumNrpnEvents[i] : kNoEvent;
    if (drumEvent != kNoEvent) {
      event = drumEvent;
      param = static_cast<std::uint32_t>(d2 * 256 + (nrpn & 127));
    }
  }
}

void Controller(Engine& e, int ch, int c, int d2, SourceTag source, std::uint32_t& event,
                std::uint32_t& param) {
  param = static_cast<std::uint32_t>(d2);
  switch (c) {
    case 0:
      e.ReceivedBankMsb[ch] = d2;
      if (e.Locked[ch]) break;  // the locked preset stays
      e.BankSelect[ch] = d2;
      e.EffectiveBank[ch] = d2;
      event = kEventBank;
      break;
    case 32:  // the synthesizer plays by the MSB; the LSB is only shown
      e.ReceivedBankLsb[ch] = d2;
      break;
    case 1:
      event = kEventModulation;
      break;
    case 5:
      event = kEventPortaTime;
      break;
    case 6:
    case 38:
      DataEntry(e, ch, c, d2, event, param);
      break;
    case 7:
      e.Volume[ch] = d2;
      event = kEventVolume;
      break;
    case 10:
      e.PanPosition[ch] = d2;
      event = kEventPan;
      break;
    case 11:
      e.Expression[ch] = d2;
      event = kEventExpression;
      break;
    case 64:
      if (SwitchCount(e, e.SustainCount[ch], d2, &e.SustainSource[ch], source))
        event = kEventSustain;
      break;
    case 65:
      if (SwitchCount(e, e.PortamentoCount[ch], d2)) event = kEventPortamento;
      break;
    case 67:
      if (SwitchCount(e, e.SoftCount[ch], d2, &e.SoftSource[ch], source)) event = kEventSoftPedal;
      break;
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
      SetSoundParameter(e, ch, *kSoundControllers[c - 71], d2, event, param);
      break;
    case 84:
      event = kEventPortaNote;
      break;
    case 91:
      e.ReverbSend[ch] = d2;
      event = kEventReverb;
      param = ReverbLevel(e, ch);
      break;
    case 93:
      e.ChorusSend[ch] = d2;
      event = kEventChorus;
      param = ChorusLevel(e, ch);
      break;
    case 94:
      // Drum channels get a much smaller delay send: a whole kit through the delay is muddy.
      e.Dsp.SetChannelDelaySend(ch, e.DrumChannel[ch] ? std::min(d2 / 5, 8) : d2);
      break;
    case 98:
      SelectParameter(e, ch, false, false, d2);
      break;
    case 99:
      SelectParameter(e, ch, false, true, d2);
      break;
    case 100:
      SelectParameter(e, ch, true, false, d2);
      break;
    case 101:
      SelectParameter(e, ch, true, true, d2);
      break;
    case 120:
      ClearKeys(e, ch);
      event = kEventSoundOff;
      break;
    case 121:
      e.Expression[ch] = static_cast<std::int32_t>(ChannelStartValue(kEventExpression));
      event = kEventResetControllers;
      break;
    case 123:
      ClearKeys(e, ch);
      event = kEventNotesOff;
      break;
    case 126:
      if (d2 > 0) {
        event = kEventMode;
        param = 1;
      }
      break;
    case 127:
      if (d2 > 0) {
        event = kEventMode;
        param = 0;
      }
      break;
    default:
      break;
  }
}

void BankProgramChange(Engine& e, int ch) {
  if (e.Mods.IsPresetDisabled(e.BankSelect[ch], e.ProgramNumber[ch])) e.EffectiveBank[ch] = 0;
  const int bank = e.EffectiveBank[ch];
  const int program = e.ProgramNumber[ch];
  Send(e, ch, kEventBank, static_cast<std::uint32_t>(bank));
  Send(e, ch, kEventProgram, static_cast<std::uint32_t>(program));
  e.PresetChanged[ch] = true;
  ApplyChannelPreset(e, ch);
  LoadSamples(e, bank, program);
}

void SelectKit(Engine& e, int ch, int p) {
  Send(e, ch, kEventProgram, static_cast<std::uint32_t>(p));
  e.ProgramNumber[ch] = p;
  e.PresetChanged[ch] = true;
  ApplyChannelPreset(e, ch);
  LoadSamples(e, 128, p);
}

// A kit change on a drum channel moves every drum channel of the port on the same drum map. XG
// drum parts choose their kits alone, as on an XG module: they neither lead nor follow.
void DrumGroupChange(Engine& e, int ch, int p) {
  if (e.XgDrumChannel[ch]) {
    SelectKit(e, ch, p);
    return;
  }
  const int last = std::clamp<int>(e.LastChannel, 0, 31);
  const int first = ch < 16 ? 0 : 16;
  const int end = ch < 16 ? std::min(15, last) : last;
  const int map = e.DrumMapNumber[ch];
  for (int i = first; i <= end; ++i) {
    if (!e.DrumChannel[i] || e.XgDrumChannel[i] || e.DrumMapNumber[i] != map || e.Locked[i])
      continue;
    SelectKit(e, i, p);
  }
}

// XG drum voices: bank MSB 127 (drum kits) and 126 (SFX kits; the synthesizer plays its standard
// kit where the font has no kit of that program).
bool XgDrumBank(int msb) { return msb == 126 || msb == 127; }

// In XG mode a program change also sets the kind of a melodic channel or of one XG mode made a
// drum part, by the bank MSB, as the XG part mode message would; true when it did. The new drum
// part keeps its drum map number and takes the program as its kit.
bool XgKindChange(Engine& e, int port, int ch, int p) {
  if (!e.XgMode[port]) return false;
  const bool drumBank = XgDrumBank(e.BankSelect[ch]);
  if (drumBank && !e.DrumChannel[ch]) {
    e.DrumChannel[ch] = true;
    e.XgDrumChannel[ch] = true;
    Send(e, ch, kEventDrums, 1);
    SelectKit(e, ch, p);
    return true;
  }
  if (!drumBank && e.XgDrumChannel[ch]) {
    e.DrumChannel[ch] = false;
    e.XgDrumChannel[ch] = false;
    Send(e, ch, kEventDrums, 0);
    BankProgramChange(e, ch);
    return true;
  }
  return false;
}

void ShortMessage(Engine& e, int port, std::uint32_t msg, SourceTag source) {
  const int status = static_cast<int>(msg & 0xFF);
  const int ch = port * 16 + (status & 15);
  const int d1 = static_cast<int>((msg >> 8) & 127);
  const int d2 = static_cast<int>((msg >> 16) & 127);
  std::uint32_t event = kNoEvent, param = 0;
  switch (status & 0xF0) {
    case 0x80:
      NoteOff(e, ch, d1);
      return;
    case 0x90:
      NoteOn(e, ch, d1, d2, source);
      return;
    case 0xB0:
      Controller(e, ch, d1, d2, source, event, param);
      break;
    case 0xC0:
      e.ReceivedProgram[ch] = d1;
      if (e.Locked[ch]) return;  // the locked preset stays, and so does the kind
      e.ProgramNumber[ch] = d1;
      event = kEventProgram;
      param = static_cast<std::uint32_t>(d1);
      break;
    case 0xD0:
      event = kEventChannelPressure;
      param = static_cast<std::uint32_t>(d1);
      break;
    case 0xE0:
      event = kEventPitchBend;
      param = static_cast<std::uint32_t>(d2 * 128 + d1);
      break;
    default:
      return;  // key pressure, system common and real-time
  }
  if (event == kNoEvent) return;
  if (event == kEventProgram && XgKindChange(e, port, ch, static_cast<int>(param))) return;
  if (event == kEventProgram && e.DrumChannel[ch]) {
    DrumGroupChange(e, ch, static_cast<int>(param));
  } else if (event == kEventProgram || event == kEventBank) {
    BankProgramChange(e, ch);
  } else {
    Send(e, ch, event, param);
  }
}

// Port 1 exists only in two-port mode; anything else has no channels here.
bool PortInUse(const Engine& e, int port) {
  return (port == 0 || port == 1) && port * 16 + 15 <= e.LastChannel;
}

std::uint32_t Pack(int status, int d1, int d2) {
  return static_cast<std::uint32_t>(status) | static_cast<std::uint32_t>(d1) << 8 |
         static_cast<std::uint32_t>(d2) << 16;
}

}  // namespace

void MidiInputCallback(Engine& e, std::uint32_t kind, int port, std::uint32_t param1,
                       SysExBuffer* buffer, SourceTag source) {
  e.AutoResetCountdown.store(e.AutoResetTicks, std::memory_order_relaxed);
  const bool portInUse = PortInUse(e, port);
  switch (kind) {
    case kMimData:
    case kMimMoreData:
      if (portInUse) ShortMessage(e, port, param1, source);
      break;
    case kMimLongData: {
      if (!buffer || buffer->bytesRecorded == 0) break;  // port being reset or closed
      if (portInUse && buffer->data && buffer->bytesRecorded <= kSysExBlockSize) {
        SysExRecognition r;
        if (RecogniseSysEx(*buffer, r)) {
          ApplySysEx(e, port, r);
          e.EffectsDirty = true;
        }
      }
      void* user = e.RequeueSysExUser;
      if (const Engine::RequeueSysExFn requeue = e.RequeueSysEx) requeue(user, port, buffer);
      break;
    }
    default:
      break;
  }
}

void ReleaseSource(Engine& e, int port, SourceTag match, SourceTag mask) {
  if (!PortInUse(e, port)) return;
  auto gone = [&](SourceTag s) { return (s & mask) == (match & mask); };
  for (int c = 0; c < 16; ++c) {
    const int ch = port * 16 + c;
    for (int k = 0; k < kKeys; ++k) {
      // Every note-on of the key still open gets its note-off, so that over-note merging, which
      // holds the sound until the last one, ends it too.
      const int open = e.KeyNoteCount[ch][k];
      if (open <= 0 || !gone(e.KeySource[ch][k])) continue;
      for (int i = 0; i < open; ++i) ShortMessage(e, port, Pack(0x80 | c, k, 0), 0);
    }
    if (e.SustainCount[ch] > 0 && gone(e.SustainSource[ch]))
      ShortMessage(e, port, Pack(0xB0 | c, 64, 0), 0);
    if (e.SoftCount[ch] > 0 && gone(e.SoftSource[ch]))
      ShortMessage(e, port, Pack(0xB0 | c, 67, 0), 0);
  }
}

}  // namespace tavik
