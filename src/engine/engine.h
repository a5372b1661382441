// The MIDI engine's state: the per-channel and per-key tables and the engine-wide values, in one
// object so that tests and tools can make a fresh engine; the program owns one.
//
// Threads: the tables are read and written by the MIDI input threads and the window thread
// without locks; every value is a relaxed atomic word (Relaxed<T>). The operations below say
// which threads may call them.
//
// The rule for every value here: either one thread writes it (the others only read), or every
// write that depends on the value read is one atomic read-modify-write (+=, exchange,
// compare_exchange), never a load followed by a store. A plain store is only for a value that is
// set outright (a reset to a start value, a setting). Totals derived from other values are kept
// by handing the parts over with exchange: KeyVelocity and VelocitySum change only through
// SetKeyVelocity, so a reset on the window thread racing notes on a MIDI thread leaves
// VelocitySum equal to the sum of KeyVelocity, and 0 once every key is released. None of them
// allocates, blocks or does file I/O, except the hooks the program installs (LoadPresetSamples with
// loading strategy 1, ReloadSoundFont of FullReset).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/dsp.h"
#include "core/relaxed.h"
#include "core/synth.h"
#include "engine/mod.h"

namespace tavik {

struct SysExBuffer;
class EngineOwner;

constexpr int kMaxChannels = 32;
constexpr int kKeys = 128;
constexpr int kResetReverbSend = static_cast<int>(ChannelStartValue(kEventReverb));
constexpr const char* kDefaultDrumMap = "00000000010000000000000001000000";
constexpr int kDrumMapLength = 32;

// Which sender of a port started a note or pressed a pedal, as the MIDI system names its senders
// (the ALSA sequencer: client and port); 0 where the system merges its senders into one stream.
using SourceTag = std::uint16_t;

// Message kinds the MIDI input delivers to MidiInputCallback.
constexpr std::uint32_t kMimData = 0x3C3;
constexpr std::uint32_t kMimLongData = 0x3C4;
constexpr std::uint32_t kMimMoreData = 0x3CC;

// Synthesizer events the translation sends besides those named in synth.h.

// Every distinct preset key (banks 0-128, programs 0-127) fits, so the played list never grows.
constexpr int kPlayedPresetCapacity = 129 * 128;

// Codes of the notifications the engine posts to the main window.
enum NotifyCode : int {
  kNotifyDelayMacro = 2,    // value: delay macro, or -2 after a reset
  kNotifyDelayTime = 3,     // value: delay time in ms
  kNotifyDelayLevel = 4,    // value: delay level
  kNotifyMasterVolume = 5,  // value: SysExMasterVolume
};

// A bounded lock-free queue of (code, value) notifications: any thread posts, the window thread
// drains. Posting never blocks or allocates; when the queue is full the notification is dropped.
class NotifyQueue {
 public:
  static constexpr std::size_t kCapacity = 256;  // power of two
  NotifyQueue();
  bool Post(int code, int value);    // false when dropped
  bool Poll(int& code, int& value);  // false when empty; one consumer at a time
  std::uint32_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Cell {
    std::atomic<std::size_t> seq;
    std::atomic<int> code{0}, value{0};
  };
  std::array<Cell, kCapacity> cells_;
  alignas(64) std::atomic<std::size_t> head_{0};  // next to write
  alignas(64) std::atomic<std::size_t> tail_{0};  // next to read
  std::atomic<std::uint32_t> dropped_{0};
};

template <class T>
using ChannelTable = RelaxedArray<T, kMaxChannels>;

struct Engine {
  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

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
  Relaxed<bool> UnloadWithReset{false};  // FullReset reloads the soundfont or group

  // Drum map: position ch is '0' for a melodic channel, anything else for a drum channel.
  // Written whole by SetDrumMapString (window thread); read character by character.
  std::array<Relaxed<char>, kDrumMapLength + 1> DrumMapString;

  // Presets heard since the list was last cleared, in the order first heard. Fixed capacity for
  // every possible key, so a MIDI thread never allocates and the editor reads it while it grows.
  // Entries below PlayedPresetCount are valid (count published with release ordering).
  std::array<Relaxed<std::int32_t>, kPlayedPresetCapacity> PlayedPresets;
  std::atomic<std::int32_t> PlayedPresetCount{0};
  Relaxed<bool> PlayedPresetsChanged{false};
  std::atomic_flag PlayedPresetsAppending;  // serialises the two ports' appends only

  // Notifications to the main window (codes of NotifyCode).
  NotifyQueue Notifications;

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
  // The sender of each key's latest note-on, and of the latest switch-on of the sustain (64) and
  // soft (67) pedals: what ReleaseSource ends when that sender goes away. Valid while the key's
  // note count (the pedal's count) is above 0.
  std::array<RelaxedArray<SourceTag, kKeys>, kMaxChannels> KeySource;
  ChannelTable<SourceTag> SustainSource, SoftSource;

  // Instrument settings and preset index
  ModBanks Mods;

  // The program's own processors (channel delay sends are set by the engine)
  DspState Dsp;

  // The synthesizer (not owned)
  Synth* synth = nullptr;

  // Owner only: the arrival time (CLOCK_MONOTONIC ns) of the MIDI message being handled, 0
  // outside one. The synthesizer places the message's events by it.
  std::int64_t EventTime = 0;

  // The thread that owns this engine (engine/owner.h); null: whoever calls is the owner.
  std::atomic<EngineOwner*> Owner{nullptr};

  // Hooks the program installs (null = nothing happens). Each is a relaxed atomic so it may be
  // (re)installed while the ports run; install the user pointer before the function.
  using RequeueSysExFn = void (*)(void* user, int port, SysExBuffer* buffer);
  using LoadPresetSamplesFn = int (*)(void* user, int bank, int program);
  using ReloadSoundFontFn = void (*)(void* user);
  // Gives a completed SysEx buffer back to its port (MIDI thread).
  Relaxed<RequeueSysExFn> RequeueSysEx{nullptr};
  Relaxed<void*> RequeueSysExUser{nullptr};
  // Loads one preset's samples now, loading strategy 1 (MIDI or window thread); 0 or an error.
  Relaxed<LoadPresetSamplesFn> LoadPresetSamples{nullptr};
  Relaxed<void*> LoadPresetSamplesUser{nullptr};
  // Loads the current soundfont or group again, for FullReset with UnloadWithReset (window).
  Relaxed<ReloadSoundFontFn> ReloadSoundFont{nullptr};
  Relaxed<void*> ReloadSoundFontUser{nullptr};
};

// --- MIDI input (MIDI input threads; one call at a time per port, the two ports may overlap) ---

// One message of a port: a short message in param1 (MIM_DATA, MIM_MOREDATA) or a completed SysEx
// buffer (MIM_LONGDATA). Every call re-arms the automatic reset. Messages of a port whose
// channels are beyond LastChannel (port 1 in one-port mode) are ignored. source: the message's
// sender within the port (see SourceTag).
void MidiInputCallback(Engine& e, std::uint32_t kind, int port, std::uint32_t param1,
                       SysExBuffer* buffer, SourceTag source = 0);

// Senders of the port went away (unsubscribed, closed or crashed) without ending what they
// started: every held key on the port's channels whose sender s has (s & mask) == match gets its
// note-offs, and a sustain or soft pedal it holds is released, both as the messages would do it.
// mask 0 releases everything held on the port's channels. Same thread rule as
// MidiInputCallback; the automatic reset is not re-armed.
void ReleaseSource(Engine& e, int port, SourceTag match, SourceTag mask);

// --- Channel state (MIDI and window threads) ---

void ResetChannel(Engine& e, int ch);
// The one way to change a key's held velocity: keeps VelocitySum equal to the keys' sum.
void SetKeyVelocity(Engine& e, int ch, int k, int v);
// Releases every key of the channel: velocities (and the total) and note counts to 0.
void ClearChannelKeys(Engine& e, int ch);
void ApplyChannelPreset(Engine& e, int ch);
void ApplyAllChannelPresets(Engine& e);
// Re-send one setting on every channel 0..LastChannel whose PresetKey is key (window thread).
void RefreshPresetMixLevel(Engine& e, int key);
void RefreshPresetAttack(Engine& e, int key);
void RefreshPresetDecay(Engine& e, int key);
void RefreshPresetRelease(Engine& e, int key);
void RefreshPresetCutoff(Engine& e, int key);
void RefreshPresetResonance(Engine& e, int key);
// Adds the channel's resolved preset to the played list (MIDI threads).
void RecordPlayedPreset(Engine& e, int ch);

// Played list for the group editor (window thread): a copy of the valid entries, and the clear
// that also marks every channel's preset to be recorded again.
std::vector<std::int32_t> PlayedPresetList(const Engine& e);
void ClearPlayedPresets(Engine& e);

// --- Derived channel parameters (any thread; pure reads) ---

int CombineCentred(int p, int v);
int ReverbLevel(const Engine& e, int ch);
int ChorusLevel(const Engine& e, int ch);
int AttackLevel(const Engine& e, int ch);
int DecayLevel(const Engine& e, int ch);
int ReleaseLevel(const Engine& e, int ch);
int CutoffLevel(const Engine& e, int ch);
int ResonanceLevel(const Engine& e, int ch);

// --- Reset and master volume (MIDI and window threads unless said) ---

void ApplyMasterVolume(Engine& e);
// port 0, 1 or -1 (all); reload takes the drum flags of the port's channels from DrumMapString.
void ResetChannels(Engine& e, int port, bool reload);
void ResetChannelVolumes(Engine& e);
// The reset button: default drum maps, all channels reset with drum flags from the map, volumes,
// then the soundfont reload (UnloadWithReset) and compaction (loading types 0 and 1). Window
// thread only.
void FullReset(Engine& e);
// One 500 ms tick of the main timer's automatic reset; true when it ran FullReset. Window thread.
bool AutoResetTick(Engine& e);
// Makes channels drum or melodic as the change string says ('2' = keep). Window thread.
void ApplyDrumMapString(Engine& e, std::string_view s);
// Stores the drum map (window thread); a map shorter than 32 characters gives the default.
void SetDrumMapString(Engine& e, std::string_view s);
std::string GetDrumMapString(const Engine& e);

// One event to the synthesizer stream of the engine, stamped with the arrival time of the MIDI
// message being handled (0 outside one: as soon as possible); dropped while no synthesizer is
// attached.
inline void Send(Engine& e, int ch, std::uint32_t event, std::uint32_t param) {
  if (e.synth) e.synth->StreamEventAt(e.SynthStream, e.EventTime, ch, event, param);
}

// Notifications to the main window: posted by the engine, drained by the window thread.
inline bool PostNotify(Engine& e, int code, int value) { return e.Notifications.Post(code, value); }
inline bool PollNotify(Engine& e, int& code, int& value) {
  return e.Notifications.Poll(code, value);
}

}  // namespace tavik
