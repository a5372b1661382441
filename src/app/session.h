// One run of the synthesizer without its windows: the main window's creation (start-up), its
// deferred audio start-up, the 500 ms timer's work, the handling of the engine's notifications,
// and the shut-down. The headless program drives it directly; the windows call the same steps.
//
// Threads: every member runs on the window (main) thread; the MIDI threads and the audio thread
// only reach the engine and the processors the session owns. Once the inputs are open the engine
// belongs to the session's owner thread (engine/owner.h): what the window changes in it goes
// there through OnEngine, until the shut-down stops the owner after the inputs closed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/busy_guard.h"
#include "app/effects.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "audio/audio_startup.h"
#include "engine/engine.h"
#include "engine/owner.h"
#include "midi/input_ports.h"
#include "soundfont/fonts.h"

namespace tavik {

class SingleInstance;

// The General MIDI soundfont a first run plays: the one Debian installs, if any; else empty.
std::string DefaultSoundFont();

class Session {
 public:
  // The platform pieces are not owned and must outlive the session.
  Session(Synth& synth, AudioOutputDevice& audio, MidiInputSystem& midi, FontUi* fontUi);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The main window's creation: command line, settings, run-time values. Returns false when the
  // program only answers --help or --version (state().ShowHelp / ShowVersion).
  bool Create(const StartupEnvironment& env);
  // The deferred start-up: output, stream, effects, drum map, soundfont, ports, master volume,
  // presets, reset, delay.
  void Init();
  // One tick of the 500 ms main timer: device wait, pending effects, automatic reset, caption.
  // false (and nothing done) while other work holds busy(): a tick that arrives while a load,
  // a reset or a message box pumps events must not start a second one; false after Close.
  bool Tick();
  // Handles the engine's notifications to the main window (any time on the main thread); each
  // one is also handed to Notified after the session's own handling.
  void DrainNotifications();
  std::function<void(int code, int value)> Notified;
  // The main window's soundfont load (the change button, a dropped file) and its reset button;
  // false without doing anything while busy() or after Close (a dialog open at shut-down).
  bool LoadSoundFont(const std::string& fileName);
  bool Reset();
  // Taken by every step above that can pump window events; windows take it around their own.
  BusyGuard& busy() { return busy_; }
  // The shut-down: gathers and saves the settings, closes the ports, frees the fonts and the
  // output. A settings file whose mode forbids writing it is left as it is (ReadOnly; the rest of
  // the shut-down runs). Failed: the file could not be written; nothing is closed, the run goes
  // on, and error (when given) says which file. What then happens is NextShutdownStep's.
  [[nodiscard]] SaveOutcome Close(std::string* error = nullptr);
  // The rest of the shut-down after a failed save that the user or a stop signal gave up on.
  void CloseWithoutSaving();
  // What is said at shut-down when the settings file is read-only (a translatable message).
  std::string ReadOnlyMessage() const;

  // Warnings to show (message boxes captioned "Tavik"), taken in order.
  std::vector<std::string> TakeWarnings();

  Engine& engine() { return engine_; }
  EngineOwner& owner() { return owner_; }
  EffectUnit& effects() { return effects_; }
  SoundFonts& fonts() { return *fonts_; }
  InputPorts& ports() { return ports_; }
  StartupState& state() { return state_; }
  const std::string& caption() const { return caption_; }
  std::string deviceCaption() const { return ports_.UpdateDeviceCaption(); }
  int rate() const { return rate_; }
  // The soundfont or group the last load that succeeded loaded; empty while none has.
  const std::string& loadedFont() const { return loadedFont_; }
  AudioOutputDevice& audio() { return audio_; }
  Synth& synth() { return synth_; }
  bool closed() const { return closed_; }
  // The loaded-sample text ("1,234 Bytes", with the locale's thousands separator), and the voice
  // count text while MIDI input arrived within the automatic-reset delay and the stream exists
  // (else nullopt: the text stays).
  std::string LoadedSamplesText(const std::string& separator = ",") const;
  std::optional<std::string> VoiceCountText() const;
  // The master volume slider's hint for the engine's current master and SysEx volumes.
  std::string VolumeHint() const;
  // The low-latency (JACK) path was taken at start-up: its button is shown.
  bool lowLatencyButton() const { return lowLatencyButton_; }
  // The settings file came from the command line (a restart passes it along).
  bool settingsPathGiven() const { return settingsPathGiven_; }
  // The channels window's toggles, through the engine's owner. A lock holds the channel's bank
  // and program; locks are kept in the settings ([Channels] Locks), mute and solo are not.
  void SetChannelLock(int channel, bool locked);
  void SetChannelMute(int channel, bool muted);
  void SetChannelSolo(int channel, bool solo);
  // The locked channels as "1-10 128:25, 2-1 8:5" (port-channel bank:program); empty when none.
  std::string LockedChannelsText();
  // "자동 리셋": the engine resets every channel after a while without MIDI input.
  void SetAutoReset(bool on);
  // The master volume slider position (0-32).
  int volume() const { return volume_; }
  void SetVolume(int position);  // tbVolumeChange

  // The real-time priority the owner thread asks for once the inputs are open: the JACK
  // client's where one runs (0 on a server without real-time scheduling: then the owner runs at
  // normal priority too, as JACK's process thread does, and never preempts it). Unset or
  // negative (no JACK client): a modest fixed one, for the ALSA sequencer's delivery.
  std::function<int()> OwnerPriority;
  static constexpr int kDefaultOwnerPriority = 10;

  // The lock of this run's settings file, whose socket brings second starts' requests (null: no
  // guard). Not owned; the program's run loop answers it.
  SingleInstance* instance = nullptr;

 private:
  void Warn(const std::vector<std::string>& w);
  bool Load(const std::string& fileName);
  void Release();
  void StopOwner();
  // The locks of the settings, after the start-up's reset; and the engine's, for the save.
  void ApplyChannelLocks();
  std::vector<ChannelLockEntry> CurrentChannelLocks();

  Synth& synth_;
  AudioOutputDevice& audio_;
  Engine engine_;
  // Declared after the engine and before everything that calls into it, so that it ends after
  // them and before the engine.
  EngineOwner owner_;
  EffectUnit effects_;
  std::unique_ptr<SoundFonts> fonts_;
  InputPorts ports_;
  StartupState state_;
  std::string caption_;
  std::string loadedFont_;
  std::vector<std::string> warnings_;
  int rate_ = 44100;
  int volume_ = 26;
  BusyGuard busy_;
  bool lowLatencyButton_ = false;
  bool settingsPathGiven_ = false;
  bool initialised_ = false;
  bool closed_ = false;
};

}  // namespace tavik
