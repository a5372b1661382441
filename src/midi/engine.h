// The MIDI engine's state: the per-channel and per-key tables and the engine-wide values, in one
// object so that tests and tools can make a fresh engine; the program owns one.
//
// Threads: the tables are read and written by the MIDI input threads and the window thread
// without locks; every value is a relaxed atomic word (Relaxed<T>).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/relaxed.h"
#include "audio/dsp.h"
#include "audio/synth.h"
#include "soundfont/mod.h"

namespace tavik {

constexpr int kMaxChannels = 32;
constexpr int kKeys = 128;
constexpr int kResetReverbSend = 40;
constexpr const char* kDefaultDrumMap = "00000000010000000000000001000000";

// Codes of the notifications the engine posts to the main window.
enum NotifyCode : int {
  kNotifyDelayMacro = 2,   // value: delay macro, or -2 after a reset
  kNotifyDelayTime = 3,    // value: delay time in ms
  kNotifyDelayLevel = 4,   // value: delay level
  kNotifyMasterVolume = 5, // value: SysExMasterVolume
};

template <class T>
using ChannelTable = RelaxedArray<T, kMaxChannels>;

struct Engine {
  // Engine-wide values
  Relaxed<std::int32_t> LastChannel{31};
  Relaxed<SynthHandle> SynthStream{0};
  Relaxed<std::int32_t> SysExMasterVolume{127};
  Relaxed<std::int32_t> MasterScale{100};
  Relaxed<std::int32_t> GlobalReverbAdd{0}, GlobalChorusAdd{0};
  Relaxed<std::int32_t> DrumReverbAdd{0}, DrumChorusAdd{0};
  Relaxed<std::int32_t> DrumCutoff{64}, DrumResonance{64};
  Relaxed<bool> OverNoteEnabled{false};
  Relaxed<bool> VelocityRateEnabled{false};
  Relaxed<bool> GSResetEnabled{true};
  RelaxedArray<std::int32_t, 128> VelocityMap;
  Relaxed<bool> SinglePlay{false};
  Relaxed<std::int32_t> SinglePlayPreset{-1};
  Relaxed<std::int32_t> AutoResetTicks{20};
  Relaxed<std::int32_t> AutoResetCountdown{0};
  Relaxed<bool> AutoResetEnabled{false};
  Relaxed<bool> EffectsDirty{false};
  Relaxed<std::int32_t> LoadingType{2};
  // DrumMapString, PlayedPresets, the notification queue: see the implementation's additions.

  // Per-channel tables
  ChannelTable<std::int32_t> VelocitySum, ChannelActivity;
  ChannelTable<std::int32_t> SustainCount, PortamentoCount, SoftCount;
  ChannelTable<std::int32_t> BankSelect, EffectiveBank, ProgramNumber;
  ChannelTable<std::int32_t> ReverbSend, ChorusSend, PanPosition, PresetKey;
  ChannelTable<std::int32_t> AttackValue, DecayValue, ReleaseValue, CutoffValue, ResonanceValue;
  ChannelTable<std::int32_t> RpnSelect, NrpnSelect, DataEntryMsb, DataEntryLsb;
  ChannelTable<bool> DrumChannel;
  ChannelTable<std::int32_t> DrumMapNumber, DefaultDrumMapNumber;
  ChannelTable<std::int32_t> AppliedDrumReverb, AppliedDrumChorus, AppliedDrumCutoff,
      AppliedDrumResonance;
  ChannelTable<bool> PresetChanged;

  // Per-key tables
  std::array<RelaxedArray<std::int32_t, kKeys>, kMaxChannels> KeyVelocity, KeyNoteCount;

  // Instrument settings and preset index
  ModBanks Mods;

  // The program's own processors (channel delay sends are set by the engine)
  DspState Dsp;

  // The synthesizer (not owned)
  Synth* synth = nullptr;
};

}  // namespace tavik
