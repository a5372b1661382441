// u_midi: channel state, derived parameters, resets, drum maps and master volume.
#include "engine/engine.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "engine/owner.h"

namespace tavik {

namespace {

inline int Clamp127(int x) { return std::clamp(x, 0, 127); }

// Holds the last channel to 0..31 whatever LastChannel contains, so the loops built on it stay in
// that range.
inline int LastChannelOf(const Engine& e) { return std::clamp<int>(e.LastChannel, 0, 31); }

inline bool ValidChannel(const Engine& e, int ch) { return ch >= 0 && ch <= LastChannelOf(e); }

// Bank and program of the channel's sounding preset; -1, -1 for none.
inline void PresetOf(const Engine& e, int ch, int& bank, int& program) {
  // A key is bank * 256 + program: 2053 is bank 8, program 5. The negative test comes first
  // because division and remainder of a negative key would give no usable pair.
  const int key = e.PresetKey[ch];
  if (key < 0) {
    bank = program = -1;
  } else {
    bank = key / 256;
    program = key % 256;
  }
}

// The key the channel asks for before fallbacks.
inline void LookupOf(const Engine& e, int ch, int& bank, int& program) {
  // Drum channels look in bank 128 whatever their bank select holds; their program number picks
  // the kit.
  program = e.ProgramNumber[ch];
  bank = e.DrumChannel[ch] ? 128 : static_cast<int>(e.EffectiveBank[ch]);
}

// The key must not be negative; both callers rule that out. In single play every preset but the
// chosen one gets level 0.
int MixLevelOf(const Engine& e, int ch) {
  const int key = e.PresetKey[ch];
  if (e.SinglePlay && key != e.SinglePlayPreset) return 0;
  return e.Mods.GetModVolume(key / 256, key % 256);
}

}  // namespace

// --- Notification queue (bounded multi-producer ring, sequence numbers per cell) ---

NotifyQueue::NotifyQueue() {
  // A cell whose sequence equals a position is free for the producer that claims that position, so
  // on the first lap each cell starts with its own index.
  for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
}

bool NotifyQueue::Post(int code, int value) {
  std::size_t pos = head_.load(std::memory_order_relaxed);
  for (;;) {
    // Masking replaces a modulo, which works only while kCapacity is a power of two.
    Cell& c = cells_[pos & (kCapacity - 1)];
    const std::size_t seq = c.seq.load(std::memory_order_acquire);
    // The signed difference tells the cases apart: 0 means the cell is free, below 0 that it still
    // holds an entry from the previous lap, above 0 that another producer has taken this position
    // and pos is stale.
    const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
    if (diff == 0) {
      // The exchange reserves the position before the cell is written, so two producers never fill
      // the same cell. On failure pos already holds the newer head and the loop tries again.
      if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        c.code.store(code, std::memory_order_relaxed);
        c.value.store(value, std::memory_order_relaxed);
        // Publishes the entry. The release order makes code and value visible to a consumer that
        // reads this sequence with acquire.
        c.seq.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      // A full queue drops the new notification and counts it; the producer never waits.
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;  // full
    } else {
      pos = head_.load(std::memory_order_relaxed);
    }
  }
}

bool NotifyQueue::Poll(int& code, int& value) {
  std::size_t pos = tail_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& c = cells_[pos & (kCapacity - 1)];
    const std::size_t seq = c.seq.load(std::memory_order_acquire);
    // An entry is ready when its sequence is pos + 1, the value Post stores last. A smaller one
    // means that nothing has been published at this position yet.
    const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos + 1);
    if (diff == 0) {
      if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        code = c.code.load(std::memory_order_relaxed);
        value = c.value.load(std::memory_order_relaxed);
        // Frees the cell for the next lap: position 3 goes from 3 (free) to 4 (filled) to 3 +
        // kCapacity, which is the position that will next use this cell. Code and value have to be
        // read before this.
        c.seq.store(pos + kCapacity, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // empty
    } else {
      pos = tail_.load(std::memory_order_relaxed);
    }
  }
}

// --- Start values ---

Engine::Engine() {
  // The velocity map starts as the identity, so velocities pass unchanged.
  for (int i = 0; i < 128; ++i) VelocityMap[i] = i;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    RpnSelect[ch] = -1;
    NrpnSelect[ch] = -1;
    DefaultDrumMapNumber[ch] = 1;
    PresetChanged[ch] = true;
    Volume[ch] = static_cast<std::int32_t>(ChannelStartValue(kEventVolume));
    Expression[ch] = static_cast<std::int32_t>(ChannelStartValue(kEventExpression));
    BendRange[ch] = static_cast<std::int32_t>(ChannelStartValue(kEventBendRange));
    GateOpen[ch] = true;
  }
  for (int i = 0; i < kDrumMapLength; ++i) DrumMapString[i] = kDefaultDrumMap[i];
  DrumMapString[kDrumMapLength] = '\0';
}

// --- Derived channel parameters ---

int CombineCentred(int p, int v) {
  // The value v moves p around the neutral 64: below it p is scaled towards 0, above it the room
  // up to 127 is filled. With p = 100, v = 32 gives 50 and v = 127 gives 100 + 64 * 27 / 64 = 127.
  // Counting from 63 makes the top value reach 127 exactly.
  if (v == 64) return p;
  if (v < 64) return p * v / 64;
  return p + (v - 63) * (127 - p) / 64;
}

namespace {
// Each amount takes its share of the room the earlier ones left, so the sum nears 127 instead of
// overshooting it. With drumAdd 40, globalAdd 0 and send 64 the result is 40 + 64 * 87 / 127 = 83.
int HeadroomSum(int drumAdd, int globalAdd, int send) {
  int a = drumAdd;
  a = a + globalAdd * (127 - a) / 127;
  if (a > 127) a = 127;
  a = a + send * (127 - a) / 127;
  if (a > 127) a = 127;
  return a;
}
}  // namespace

// The drum addition depends on the channel's kind, so a change of kind changes this level too;
// SetChannelKind raises EffectsDirty for that.
int ReverbLevel(const Engine& e, int ch) {
  return HeadroomSum(e.DrumChannel[ch] ? static_cast<int>(e.DrumReverbAdd) : 0, e.GlobalReverbAdd,
                     e.ReverbSend[ch]);
}

int ChorusLevel(const Engine& e, int ch) {
  return HeadroomSum(e.DrumChannel[ch] ? static_cast<int>(e.DrumChorusAdd) : 0, e.GlobalChorusAdd,
                     e.ChorusSend[ch]);
}

// The preset's own setting is the base and the channel's controller value shifts it, 64 leaving it
// alone. The preset is taken from PresetKey, so that has to be current before the call.
int AttackLevel(const Engine& e, int ch) {
  int bank, program;
  PresetOf(e, ch, bank, program);
  return Clamp127(CombineCentred(e.Mods.GetModAttack(bank, program), e.AttackValue[ch]));
}

int DecayLevel(const Engine& e, int ch) {
  int bank, program;
  PresetOf(e, ch, bank, program);
  return Clamp127(CombineCentred(e.Mods.GetModDecay(bank, program), e.DecayValue[ch]));
}

int ReleaseLevel(const Engine& e, int ch) {
  int bank, program;
  PresetOf(e, ch, bank, program);
  return Clamp127(CombineCentred(e.Mods.GetModRelease(bank, program), e.ReleaseValue[ch]));
}

int CutoffLevel(const Engine& e, int ch) {
  int bank, program;
  PresetOf(e, ch, bank, program);
  int x = CombineCentred(e.Mods.GetModCutOff(bank, program), e.CutoffValue[ch]);
  // Bends the lower half downward; negative values (from hand-edited presets) end at 0 anyway.
  if (x >= 0 && x < 64) x = ShapeCurve(70, 2 * x) / 2;
  // Here 64 is neutral and less darkens in proportion: x = 100 with DrumCutoff 32 gives 50.
  if (e.DrumChannel[ch]) x = x * e.DrumCutoff / 64;
  return Clamp127(x);
}

int ResonanceLevel(const Engine& e, int ch) {
  int bank, program;
  PresetOf(e, ch, bank, program);
  int x = CombineCentred(e.Mods.GetModResonance(bank, program), e.ResonanceValue[ch]);
  // Unlike the cutoff this is an offset: DrumResonance 80 adds 16, and 64 adds nothing.
  if (e.DrumChannel[ch]) x = x + e.DrumResonance - 64;
  return Clamp127(x);
}

// --- Channel state ---

void ApplyChannelPreset(Engine& e, int ch) {
  if (!ValidChannel(e, ch)) return;
  int bank, program;
  LookupOf(e, ch, bank, program);
  const int key = e.Mods.ResolvePreset(bank, program);
  // Stored before the events are sent, because MixLevelOf and the level functions below read
  // PresetKey and would otherwise use the previous preset.
  e.PresetKey[ch] = key;
  // A channel without a preset gets no mix level, since MixLevelOf cannot split a negative key.
  if (key >= 0) Send(e, ch, kEventMixLevel, MixLevelOf(e, ch));
  Send(e, ch, kEventAttack, AttackLevel(e, ch));
  Send(e, ch, kEventDecay, DecayLevel(e, ch));
  Send(e, ch, kEventRelease, ReleaseLevel(e, ch));
  Send(e, ch, kEventCutoff, CutoffLevel(e, ch));
  Send(e, ch, kEventResonance, ResonanceLevel(e, ch));
}

void ApplyAllChannelPresets(Engine& e) {
  const int last = LastChannelOf(e);
  for (int ch = 0; ch <= last; ++ch) ApplyChannelPreset(e, ch);
}

namespace {
// Resends one parameter to the channels that sound the given preset, so an edit of a preset is
// heard without applying whole presets again.
template <class F>
void RefreshPreset(Engine& e, int key, std::uint32_t event, F level) {
  const int last = LastChannelOf(e);
  for (int ch = 0; ch <= last; ++ch)
    if (e.PresetKey[ch] == key) Send(e, ch, event, level(e, ch));
}
}  // namespace

void RefreshPresetMixLevel(Engine& e, int key) {
  if (key < 0) return;  // a channel without a preset gets no mix level
  RefreshPreset(e, key, kEventMixLevel,
                [](const Engine& en, int ch) { return MixLevelOf(en, ch); });
}
void RefreshPresetAttack(Engine& e, int key) { RefreshPreset(e, key, kEventAttack, AttackLevel); }
void RefreshPresetDecay(Engine& e, int key) { RefreshPreset(e, key, kEventDecay, DecayLevel); }
void RefreshPresetRelease(Engine& e, int key) {
  RefreshPreset(e, key, kEventRelease, ReleaseLevel);
}
void RefreshPresetCutoff(Engine& e, int key) { RefreshPreset(e, key, kEventCutoff, CutoffLevel); }
void RefreshPresetResonance(Engine& e, int key) {
  RefreshPreset(e, key, kEventResonance, ResonanceLevel);
}

void RecordPlayedPreset(Engine& e, int ch) {
  if (!ValidChannel(e, ch)) return;
  int bank, program;
  LookupOf(e, ch, bank, program);
  // Resolved from the requested bank and program, so the list holds the preset that plays after
  // fallbacks, not the one asked for.
  const int k = e.Mods.ResolvePreset(bank, program);
  if (k < 0) return;
  const std::int32_t n = std::clamp<std::int32_t>(
      e.PlayedPresetCount.load(std::memory_order_relaxed), 0, kPlayedPresetCapacity);
  for (std::int32_t i = 0; i < n; ++i)
    if (e.PlayedPresets[i].load(std::memory_order_relaxed) == k) return;  // listed: stays marked
  // With the list full the preset is not recorded and the channel keeps its PresetChanged mark.
  if (n >= kPlayedPresetCapacity) return;
  e.PlayedPresets[n].store(k, std::memory_order_relaxed);
  e.PlayedPresetCount.store(n + 1, std::memory_order_release);  // the entry first, then the count
  e.PresetChanged[ch] = false;
  e.PlayedPresetsChanged.store(true, std::memory_order_release);
}

std::vector<std::int32_t> PlayedPresetList(const Engine& e) {
  // The acquire pairs with the release store of the count in RecordPlayedPreset, so entries below
  // the count are complete when read.
  const std::int32_t n = std::clamp<std::int32_t>(
      e.PlayedPresetCount.load(std::memory_order_acquire), 0, kPlayedPresetCapacity);
  std::vector<std::int32_t> out;
  out.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    out.push_back(e.PlayedPresets[i].load(std::memory_order_relaxed));
  return out;
}

void ClearPlayedPresets(Engine& e) {
  // Only the count is cleared; old entries stay in the array, but nothing reads beyond the count.
  e.PlayedPresetCount.store(0, std::memory_order_release);
  e.PlayedPresetsChanged.store(true, std::memory_order_release);
  // Each channel is marked as changed again, as the emptied list no longer holds its preset.
  for (int ch = 0; ch < kMaxChannels; ++ch) e.PresetChanged[ch] = true;
}

void DecayChannelActivity(Engine& e) {
  const int last = LastChannelOf(e);
  for (int ch = 0; ch <= last; ++ch) {
    std::atomic<std::int32_t>& a = e.ChannelActivity[ch];
    const int level = a.load(std::memory_order_relaxed);
    // With no key down the level drops by 10 a call: 25, 15, 5, 0. With a key down 66 goes to 63,
    // then 60, and stays there.
    if (e.VelocitySum[ch] == 0)
      a.store(std::max(0, level - 10), std::memory_order_relaxed);
    else if (level > 60)  // held notes stay lit at 60
      a.store(level - 3, std::memory_order_relaxed);
  }
}

void SetKeyVelocity(Engine& e, int ch, int k, int v) {
  const int old = std::exchange(e.KeyVelocity[ch][k], v);
  // Adding the difference keeps VelocitySum equal to the sum over the channel's keys without a
  // loop: a key going from 100 to 0 takes 100 off. Write KeyVelocity through this function only,
  // or the automatic reset will misjudge whether keys are held.
  e.VelocitySum[ch] += v - old;
}

void ClearChannelKeys(Engine& e, int ch) {
  for (int k = 0; k < kKeys; ++k) {
    SetKeyVelocity(e, ch, k, 0);
    e.KeyNoteCount[ch][k] = 0;
  }
}

void ResetChannel(Engine& e, int ch) {
  if (!ValidChannel(e, ch)) return;
  // A locked channel keeps its bank and program (and its kind: ResetChannels) through the reset.
  const bool locked = e.Locked[ch];
  // 1. State
  e.RpnSelect[ch] = -1;
  e.NrpnSelect[ch] = -1;
  e.DataEntryMsb[ch] = 0;
  e.DataEntryLsb[ch] = 0;
  // The program number is left alone here; step 4 sets it to 0 for an unlocked drum channel.
  if (!locked) {
    e.EffectiveBank[ch] = 0;
    e.BankSelect[ch] = 0;
  }
  // Volume is not part of this reset; ResetChannelVolumes handles it separately.
  e.Expression[ch] = static_cast<std::int32_t>(ChannelStartValue(kEventExpression));
  e.BendRange[ch] = static_cast<std::int32_t>(ChannelStartValue(kEventBendRange));
  e.ReverbSend[ch] = kResetReverbSend;
  e.ChorusSend[ch] = 0;
  e.AttackValue[ch] = ChannelStartValue(kEventAttack);
  e.DecayValue[ch] = ChannelStartValue(kEventDecay);
  e.ReleaseValue[ch] = ChannelStartValue(kEventRelease);
  e.CutoffValue[ch] = ChannelStartValue(kEventCutoff);
  e.ResonanceValue[ch] = ChannelStartValue(kEventResonance);
  e.PanPosition[ch] = ChannelStartValue(kEventPan);
  e.ChannelActivity[ch].store(0, std::memory_order_relaxed);
  // Goes through SetKeyVelocity, so VelocitySum returns to 0 along with the keys.
  ClearChannelKeys(e, ch);
  e.PortamentoCount[ch] = 0;
  e.SustainCount[ch] = 0;
  e.SoftCount[ch] = 0;
  // 2. Delay send
  e.Dsp.ClearChannelDelay(ch);
  // 3. Events: the synthesizer's start values, the sends as the engine combines them
  const auto sendStartValue = [&](std::uint32_t event) {
    Send(e, ch, event, ChannelStartValue(event));
  };
  // Sound and notes are stopped first, so no voice sounds on through the changes that follow.
  Send(e, ch, kEventSoundOff, 0);
  Send(e, ch, kEventNotesOff, 0);
  Send(e, ch, kEventBank, locked ? static_cast<std::uint32_t>(e.EffectiveBank[ch]) : 0);
  sendStartValue(kEventBendRange);
  sendStartValue(kEventPan);
  // Combined from the send values set in step 1, so the state has to be reset before these events
  // go out.
  Send(e, ch, kEventReverb, ReverbLevel(e, ch));
  Send(e, ch, kEventChorus, ChorusLevel(e, ch));
  Send(e, ch, kEventMode, 0);
  Send(e, ch, kEventSoftPedal, 0);
  sendStartValue(kEventFineTune);
  sendStartValue(kEventCoarseTune);
  Send(e, ch, kEventResetControllers, 0);
  for (std::uint32_t event :
       {kEventAttack, kEventDecay, kEventRelease, kEventCutoff, kEventResonance, kEventTranspose})
    sendStartValue(event);
  // 4. Drum or melodic
  if (e.DrumChannel[ch]) {
    // The drum mode goes out before the program, so that the program is taken as a kit.
    Send(e, ch, kEventDrums, 1);
    if (!locked) e.ProgramNumber[ch] = 0;
    Send(e, ch, kEventProgram, static_cast<std::uint32_t>(e.ProgramNumber[ch]));
    // Each event packs the key in the low byte and the value above it: key 36 with value 64 is 36
    // + 64 * 256 = 16420.
    for (std::uint32_t k = 0; k < kKeys; ++k)
      for (std::uint32_t event :
           {kEventDrumLevel, kEventDrumCutoff, kEventDrumResonance, kEventDrumCoarseTune,
            kEventDrumFineTune, kEventDrumReverb, kEventDrumChorus, kEventDrumPan})
        Send(e, ch, event, k + DrumKeyStartValue(event) * 256);
  } else {
    Send(e, ch, kEventDrums, 0);
    if (locked) Send(e, ch, kEventProgram, static_cast<std::uint32_t>(e.ProgramNumber[ch]));
  }
  // 5. Preset
  e.PresetChanged[ch] = true;
  e.PlayedPresetsChanged.store(true, std::memory_order_release);
  // Comes last because it replaces the start values sent above for attack, decay, release, cutoff
  // and resonance with those of the preset.
  ApplyChannelPreset(e, ch);
}

// --- Reset and master volume ---

void ApplyMasterVolume(Engine& e) {
  // The 0 to 127 value is scaled to the event's range: 127 with a MasterScale of 128 gives 128 *
  // 128 - 1 = 16383, and with 100 it gives 12799.
  const int sysex = e.SysExMasterVolume;
  // MasterScale 0 would give -1; the event takes 0 to 16383.
  const long v = static_cast<long>(sysex + 1) * e.MasterScale - 1;
  Send(e, 0, kEventMasterVolume, static_cast<std::uint32_t>(std::clamp<long>(v, 0, 16383)));
  // The notification carries the unscaled value.
  PostNotify(e, kNotifyMasterVolume, sysex);
}

void ResetChannels(Engine& e, int port, bool reload) {
  const int last = LastChannelOf(e);
  int first = 0, end = last;
  // Port 0 covers channels 0 to 15 and port 1 channels 16 to 31; any other number means all. If
  // port 1 is named while the last channel is 15, first exceeds end and the loop below does
  // nothing.
  if (port == 0 || port == 1) {
    first = port * 16;
    end = std::min(port * 16 + 15, last);
    e.XgMode[port] = false;
  } else {
    e.XgMode = {};
  }
  for (int ch = first; ch <= end; ++ch) {
    if (e.Locked[ch]) continue;  // keeps its kind
    // Undoes a drum kind that came from an XG bank; with reload the stored map then decides
    // anyway.
    if (e.XgDrumChannel[ch]) e.DrumChannel[ch] = false;
    e.XgDrumChannel[ch] = false;
    if (reload) {
      e.DrumChannel[ch] = e.DrumMapString[ch] != '0';
      e.SysExDrumChannel[ch] = false;
    }
  }
  // Runs after the kinds are settled, since ResetChannel sends drum or melodic events by
  // DrumChannel. The port limits only the kinds and the XG mode; this loop covers all channels in
  // use.
  for (int ch = 0; ch <= last; ++ch) ResetChannel(e, ch);
  PostNotify(e, kNotifyDelayMacro, -2);
  // Set before ApplyMasterVolume, which reads it.
  e.SysExMasterVolume = 127;
  ApplyMasterVolume(e);
}

void ResetChannelVolumes(Engine& e) {
  const int last = LastChannelOf(e);
  // Locked channels are included: the lock covers bank, program and kind, not the volume.
  for (int ch = 0; ch <= last; ++ch) {
    e.Volume[ch] = static_cast<std::int32_t>(ChannelStartValue(kEventVolume));
    Send(e, ch, kEventVolume, ChannelStartValue(kEventVolume));
  }
}

namespace {

// The owner's share of the reset button: true when the soundfont is to be loaded again.
bool ResetEverything(Engine& e) {
  // Goes over all kMaxChannels, so channels beyond LastChannel start from their defaults if they
  // come into use later.
  for (int ch = 0; ch < kMaxChannels; ++ch) e.DrumMapNumber[ch] = e.DefaultDrumMapNumber[ch];
  ResetChannels(e, -1, true);
  ResetChannelVolumes(e);
  return e.UnloadWithReset;
}

// The reload runs on the calling thread: it may show the window's progress and message boxes,
// which the owner must never wait for. Its engine work goes to the owner on its own.
void ReloadAndCompact(Engine& e, bool reload) {
  if (reload) {
    Engine::ReloadSoundFontFn fn = nullptr;
    void* user = nullptr;
    // The callback and its user pointer are fetched together on the owner, so they belong to each
    // other, and called after the owner is free again.
    OnEngine(e, [&] {
      user = e.ReloadSoundFontUser;
      fn = e.ReloadSoundFont;
    });
    if (fn) fn(user);
  }
  // A separate command after the reload, so compacting works on the fonts as the reload left them.
  OnEngine(e, [&] {
    const int type = e.LoadingType;
    if ((type == 0 || type == 1) && e.synth) e.synth->FontCompact(0);
  });
}

}  // namespace

void FullReset(Engine& e) {
  bool reload = false;
  // OnEngine returns after the command has run, so reload is set when the next line uses it. Call
  // this from a thread other than the owner, because the reload may wait for the user.
  OnEngine(e, [&] { reload = ResetEverything(e); });
  ReloadAndCompact(e, reload);
}

bool AutoResetTick(Engine& e) {
  // The countdown, the check for held keys and the reset are one command: a message re-arming
  // the countdown or pressing a key lands wholly before or wholly after it.
  bool ran = false, reload = false;
  OnEngine(e, [&] {
    std::int32_t n = e.AutoResetCountdown.load(std::memory_order_relaxed);
    if (n > INT_MIN) --n;  // keeps falling after 0, without wrapping around
    e.AutoResetCountdown.store(n, std::memory_order_relaxed);
    // Fires only on the call that brings the countdown to exactly 0: armed with 3, the third call
    // resets, and later negative values do nothing until it is armed again.
    if (!e.AutoResetEnabled.load(std::memory_order_relaxed) || n != 0) return;
    const int last = LastChannelOf(e);
    int sum = 0;
    for (int ch = 0; ch <= last; ++ch) sum += e.VelocitySum[ch];
    // A held key makes the sum positive and skips this reset; the count then falls below 0, so the
    // next chance comes with the next arming.
    if (sum != 0) return;
    ran = true;
    reload = ResetEverything(e);
  });
  // Outside the owner command, for the same reason as in FullReset.
  if (ran) ReloadAndCompact(e, reload);
  return ran;
}

void ApplyDrumMapString(Engine& e, std::string_view s) {
  // A map shorter than the channels in use changes only the channels it covers.
  const int n = std::min<int>(LastChannelOf(e) + 1, static_cast<int>(s.size()));
  for (int ch = 0; ch < n; ++ch) {
    const char c = s[ch];
    // A grayed channel stays as it is, including its XG and SysEx marks.
    if (c == '2') continue;
    SetChannelKind(e, ch, c != '0');
  }
  e.EffectsDirty = true;
}

void SetChannelKind(Engine& e, int ch, bool drum) {
  // A channel that already has the wanted kind gets no events and keeps its XG and SysEx marks.
  if (ch < 0 || ch >= kMaxChannels || e.DrumChannel[ch] == drum) return;
  e.XgDrumChannel[ch] = false;  // the user's choice stays until the next reset
  e.SysExDrumChannel[ch] = false;
  Send(e, ch, kEventDrums, drum ? 1 : 0);
  Send(e, ch, kEventProgram, static_cast<std::uint32_t>(e.ProgramNumber[ch]));
  // Set before ApplyChannelPreset, which looks in bank 128 or the channel's bank by this flag.
  e.DrumChannel[ch] = drum;
  e.PresetChanged[ch] = true;
  ApplyChannelPreset(e, ch);
  e.EffectsDirty = true;
}

// --- Lock, mute and solo ---

bool ChannelAudible(const Engine& e, int ch) {
  // Mute wins over solo: a channel both soloed and muted is silent, and the others stay silent
  // because a solo exists.
  if (e.Muted[ch]) return false;
  const int last = LastChannelOf(e);
  for (int c = 0; c <= last; ++c)
    if (e.Soloed[c]) return e.Soloed[ch];
  return true;
}

namespace {
// Sends kEventGate to the channels whose audibility changed. The synthesizer ramps the channel
// and its effect sends; notes keep playing, so an unmuted note is heard on.
void UpdateGates(Engine& e) {
  const int last = LastChannelOf(e);
  for (int ch = 0; ch <= last; ++ch) {
    const bool open = ChannelAudible(e, ch);
    // GateOpen remembers what was last sent, so only real changes produce an event; one solo can
    // close many gates at once.
    if (open == e.GateOpen[ch]) continue;
    e.GateOpen[ch] = open;
    Send(e, ch, kEventGate, open ? 1 : 0);
  }
}
}  // namespace

void SetChannelLock(Engine& e, int ch, bool locked) {
  // Only the flag changes and nothing is sent; it takes effect at the next reset.
  if (ch >= 0 && ch < kMaxChannels) e.Locked[ch] = locked;
}

void SetChannelMute(Engine& e, int ch, bool muted) {
  if (ch < 0 || ch >= kMaxChannels) return;
  e.Muted[ch] = muted;
  UpdateGates(e);
}

void SetChannelSolo(Engine& e, int ch, bool solo) {
  if (ch < 0 || ch >= kMaxChannels) return;
  e.Soloed[ch] = solo;
  // All gates are looked at again, because one solo decides the audibility of the other channels
  // too.
  UpdateGates(e);
}

void SetDrumMapString(Engine& e, std::string_view s) {
  // A string that is too short is replaced whole by the default map, not padded; characters beyond
  // kDrumMapLength are ignored.
  if (s.size() < static_cast<std::size_t>(kDrumMapLength)) s = kDefaultDrumMap;
  for (int i = 0; i < kDrumMapLength; ++i) e.DrumMapString[i] = s[i];
}

std::string GetDrumMapString(const Engine& e) {
  // The result has kDrumMapLength characters, so it can go back through SetDrumMapString without
  // falling to the default map.
  std::string s(kDrumMapLength, '0');
  for (int i = 0; i < kDrumMapLength; ++i) s[i] = e.DrumMapString[i];
  return s;
}

}  // namespace tavik
