// The MIDI engine's state: the per-channel and per-key tables and the engine-wide values, in one
// object so that tests and tools can make a fresh engine; the program owns one.
//
// Threads: one thread owns the engine (engine/owner.h: the program's owner thread; where none
// runs, the thread that calls – tests, the render and trace tools, start-up and shut-down). Only
// the owner reads or writes the tables, and only the owner calls the operations below and the
// synthesizer on the engine's behalf: the MIDI input is delivered on it, and every other thread
// (the window, its timer, font loading, the editors, signal handling) hands it commands through
// OnEngine(e, f), which runs f there in order with the MIDI stream. So the tables are plain
// values, and a value is never read on one thread and written back on another.
// The exceptions are marked where they are declared: values set at start-up before the owner
// starts (any thread reads them), and the few the window reads on purpose while the owner writes
// them (meters, the played list, notifications, flags): those are std::atomic, written by one
// side only or changed by one atomic read-modify-write.
// None of the operations allocates, blocks or does file I/O, except the hooks the program
// installs (LoadPresetSamples with loading strategy 1) and FullReset's reload, which runs on the
// calling thread.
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
using ChannelTable = std::array<T, kMaxChannels>;

struct Engine {
  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Set at start-up, before the owner thread starts and any input opens; constant afterwards,
  // so any thread may read them.
  std::int32_t LastChannel = 31;
  SynthHandle SynthStream = 0;
  std::int32_t AutoResetTicks = 20;
  std::int32_t LoadingType = 2;
  bool UnloadWithReset = false;  // FullReset reloads the soundfont or group

  // Engine-wide values (owner only)
  std::int32_t GlobalReverbAdd = 0, GlobalChorusAdd = 0;
  std::int32_t DrumReverbAdd = 0, DrumChorusAdd = 0;
  std::int32_t DrumCutoff = 64, DrumResonance = 64;
  bool OverNoteEnabled = false;
  bool VelocityRateEnabled = false;
  bool GSResetEnabled = true;
  std::array<std::int32_t, 128> VelocityMap{};
  bool SinglePlay = false;
  std::int32_t SinglePlayPreset = -1;

  // Written by the owner, read by the window on purpose.
  std::atomic<std::int32_t> SysExMasterVolume{127};  // the volume slider's hint
  std::atomic<std::int32_t> MasterScale{100};        // likewise
  std::atomic<std::int32_t> AutoResetCountdown{0};   // the voice count shows while above 0
  // The window's check box; the owner reads it.
  std::atomic<bool> AutoResetEnabled{false};
  // Set by whoever changes what ApplyPendingEffects sends; the window's timer looks at it.
  std::atomic<bool> EffectsDirty{false};

  // Drum map (owner only): position ch is '0' for a melodic channel, anything else for a drum
  // channel. Written whole by SetDrumMapString.
  std::array<char, kDrumMapLength + 1> DrumMapString{};

  // XG mode of each port (owner only): set by an XG System On on that port, ended by a GM or GS
  // reset (ResetChannels). While it lasts, bank MSB 126 or 127 with a program change makes a
  // melodic channel a drum part, as an XG module does with its drum voices; the channels made so
  // are marked in XgDrumChannel, and a melodic bank with a program change makes them melodic
  // again. Drum channels from the drum map or a SysEx keep their kind.
  std::array<bool, 2> XgMode{};

  // Presets heard since the list was last cleared, in the order first heard. Only the owner
  // writes; the editor reads the entries below PlayedPresetCount (published with release
  // ordering) while the list grows. Fixed capacity for every possible key: no allocation.
  std::array<std::atomic<std::int32_t>, kPlayedPresetCapacity> PlayedPresets{};
  std::atomic<std::int32_t> PlayedPresetCount{0};
  // Set by the owner when the list changed; the editor takes it with exchange(false).
  std::atomic<bool> PlayedPresetsChanged{false};

  // Notifications to the main window (codes of NotifyCode).
  NotifyQueue Notifications;

  // Per-channel tables (owner only)
  ChannelTable<std::int32_t> VelocitySum{};
  ChannelTable<std::int32_t> SustainCount{}, PortamentoCount{}, SoftCount{};
  ChannelTable<std::int32_t> BankSelect{}, EffectiveBank{}, ProgramNumber{};
  ChannelTable<std::int32_t> ReverbSend{}, ChorusSend{}, PanPosition{}, PresetKey{};
  ChannelTable<std::int32_t> AttackValue{}, DecayValue{}, ReleaseValue{}, CutoffValue{},
      ResonanceValue{};
  ChannelTable<std::int32_t> RpnSelect{}, NrpnSelect{}, DataEntryMsb{}, DataEntryLsb{};
  ChannelTable<bool> DrumChannel{};
  ChannelTable<bool> XgDrumChannel{};     // a drum part by XG mode's bank select (see XgMode)
  ChannelTable<bool> SysExDrumChannel{};  // a drum part by a GS or XG drum-part message
  // The mode the stream last put the channel's port in (StreamMode): GM, GS or XG system on.
  ChannelTable<std::int8_t> ChannelMode{};
  // What the stream sent, kept also where a lock ignored it: bank MSB (CC0), LSB (CC32), program.
  ChannelTable<std::int32_t> ReceivedBankMsb{}, ReceivedBankLsb{}, ReceivedProgram{};
  // Controllers the channels window shows.
  ChannelTable<std::int32_t> Volume{}, Expression{}, BendRange{};
  // The user's per-channel switches (the channels window; owner only, set by commands). A locked
  // channel ignores the stream's bank selects and program changes and keeps its kind (melodic
  // or drum) through resets, drum-part messages and XG drum banks. Muted and solo channels:
  // ChannelAudible says which channels play; the synthesizer gets kEventGate when that changes.
  ChannelTable<bool> Locked{}, Muted{}, Soloed{};
  ChannelTable<bool> GateOpen{};  // the gate last sent
  ChannelTable<std::int32_t> DrumMapNumber{}, DefaultDrumMapNumber{};
  ChannelTable<std::int32_t> AppliedDrumReverb{}, AppliedDrumChorus{}, AppliedDrumCutoff{},
      AppliedDrumResonance{};
  ChannelTable<bool> PresetChanged{};
  // The channels' activity meters: the owner writes (a note sets 100, DecayChannelActivity lets
  // it fall), the window reads.
  std::array<std::atomic<std::int32_t>, kMaxChannels> ChannelActivity{};

  // Per-key tables (owner only)
  std::array<std::array<std::int32_t, kKeys>, kMaxChannels> KeyVelocity{}, KeyNoteCount{};
  // The sender of each key's latest note-on, and of the latest switch-on of the sustain (64) and
  // soft (67) pedals: what ReleaseSource ends when that sender goes away. Valid while the key's
  // note count (the pedal's count) is above 0.
  std::array<std::array<SourceTag, kKeys>, kMaxChannels> KeySource{};
  ChannelTable<SourceTag> SustainSource{}, SoftSource{};

  // Instrument settings and preset index (engine/mod.h: the owner and the editor's lookups read
  // it; its setters run on the owner).
  ModBanks Mods;

  // The program's own processors (channel delay sends are set by the engine)
  DspState Dsp;

  // The synthesizer (not owned; set before the owner starts)
  Synth* synth = nullptr;

  // Owner only: the arrival time (CLOCK_MONOTONIC ns) of the MIDI message being handled, 0
  // outside one. The synthesizer places the message's events by it.
  std::int64_t EventTime = 0;

  // The thread that owns this engine (engine/owner.h); null: whoever calls is the owner.
  std::atomic<EngineOwner*> Owner{nullptr};

  // Hooks the program installs (null = nothing happens); they may be (re)installed while the
  // ports run: install the user pointer before the function.
  using RequeueSysExFn = void (*)(void* user, int port, SysExBuffer* buffer);
  using LoadPresetSamplesFn = int (*)(void* user, int bank, int program);
  using ReloadSoundFontFn = void (*)(void* user);
  // Gives a completed SysEx buffer back to its port (owner).
  std::atomic<RequeueSysExFn> RequeueSysEx{nullptr};
  std::atomic<void*> RequeueSysExUser{nullptr};
  // Has one preset's samples loaded, loading strategy 1 (owner): asks for them without waiting
  // for the disk; 0 or an error.
  std::atomic<LoadPresetSamplesFn> LoadPresetSamples{nullptr};
  std::atomic<void*> LoadPresetSamplesUser{nullptr};
  // Loads the current soundfont or group again, for FullReset with UnloadWithReset. Runs on the
  // thread that called FullReset (the window): it may show dialogs the owner must not wait for.
  std::atomic<ReloadSoundFontFn> ReloadSoundFont{nullptr};
  std::atomic<void*> ReloadSoundFontUser{nullptr};
};

// --- MIDI input (the owner) ---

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

// --- Channel state (the owner) ---

void ResetChannel(Engine& e, int ch);
// The one way to change a key's held velocity: keeps VelocitySum equal to the keys' sum.
void SetKeyVelocity(Engine& e, int ch, int k, int v);
// Releases every key of the channel: velocities (and the total) and note counts to 0.
void ClearChannelKeys(Engine& e, int ch);
void ApplyChannelPreset(Engine& e, int ch);
void ApplyAllChannelPresets(Engine& e);
// Re-send one setting on every channel 0..LastChannel whose PresetKey is key.
void RefreshPresetMixLevel(Engine& e, int key);
void RefreshPresetAttack(Engine& e, int key);
void RefreshPresetDecay(Engine& e, int key);
void RefreshPresetRelease(Engine& e, int key);
void RefreshPresetCutoff(Engine& e, int key);
void RefreshPresetResonance(Engine& e, int key);
// Adds the channel's resolved preset to the played list.
void RecordPlayedPreset(Engine& e, int ch);

// Played list for the group editor: a copy of the valid entries (any thread), and the clear
// that also marks every channel's preset to be recorded again (the owner).
std::vector<std::int32_t> PlayedPresetList(const Engine& e);
void ClearPlayedPresets(Engine& e);
// One step of the activity meters' fall (the window's meter timer sends it): 10 for a channel
// without held keys, 3 down to 60 for one with.
void DecayChannelActivity(Engine& e);

// --- Lock, mute and solo (the owner; other threads through OnEngine) ---

// Which stream mode last reset a channel's port (ChannelMode).
enum StreamMode : std::int8_t { kModeNone = 0, kModeGm = 1, kModeGs = 2, kModeXg = 3 };

void SetChannelLock(Engine& e, int ch, bool locked);
void SetChannelMute(Engine& e, int ch, bool muted);
void SetChannelSolo(Engine& e, int ch, bool solo);
// Whether the channel plays: not muted, and soloed or no channel is.
bool ChannelAudible(const Engine& e, int ch);

// --- Derived channel parameters (the owner; pure reads) ---

int CombineCentred(int p, int v);
int ReverbLevel(const Engine& e, int ch);
int ChorusLevel(const Engine& e, int ch);
int AttackLevel(const Engine& e, int ch);
int DecayLevel(const Engine& e, int ch);
int ReleaseLevel(const Engine& e, int ch);
int CutoffLevel(const Engine& e, int ch);
int ResonanceLevel(const Engine& e, int ch);

// --- Reset and master volume (the owner unless said) ---

void ApplyMasterVolume(Engine& e);
// port 0, 1 or -1 (all); reload takes the drum flags of the port's channels from DrumMapString.
// Ends the port's XG mode: the drum parts it made are melodic again unless reload says otherwise.
void ResetChannels(Engine& e, int port, bool reload);
void ResetChannelVolumes(Engine& e);
// The reset button: default drum maps, all channels reset with drum flags from the map, volumes,
// then the soundfont reload (UnloadWithReset) and compaction (loading types 0 and 1). Any thread
// but the owner (the window): the reset goes to the owner, the reload runs here.
void FullReset(Engine& e);
// One 500 ms tick of the main timer's automatic reset; true when it ran FullReset. As FullReset.
bool AutoResetTick(Engine& e);
// Makes channels drum or melodic as the change string says ('2' = keep).
void ApplyDrumMapString(Engine& e, std::string_view s);
// Makes one channel drum or melodic, as the user's choice (kept until the next reset).
void SetChannelKind(Engine& e, int ch, bool drum);
// Stores the drum map; a map shorter than 32 characters gives the default.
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
