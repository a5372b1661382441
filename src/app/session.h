// One run of the synthesizer without its windows: the main window's creation (start-up), its
// deferred audio start-up, the 500 ms timer's work, the handling of the engine's notifications,
// and the shut-down. The headless program drives it directly; the windows call the same steps.
//
// Threads: every member runs on the window (main) thread; the MIDI threads and the audio thread
// only reach the engine and the processors the session owns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/audio_startup.h"
#include "audio/effects.h"
#include "midi/engine.h"
#include "midi/input_ports.h"
#include "soundfont/fonts.h"

namespace tavik {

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
  void Tick();
  // Handles the engine's notifications to the main window (any time on the main thread).
  void DrainNotifications();
  // The shut-down: gathers and saves the settings, closes the ports, frees the fonts and the
  // output. Throws SettingsWriteError when the file cannot be written; nothing is closed then,
  // and the run goes on.
  void Close();

  // Warnings to show (message boxes captioned "Tavik"), taken in order.
  std::vector<std::string> TakeWarnings();

  Engine& engine() { return engine_; }
  EffectUnit& effects() { return effects_; }
  SoundFonts& fonts() { return *fonts_; }
  InputPorts& ports() { return ports_; }
  StartupState& state() { return state_; }
  const std::string& caption() const { return caption_; }
  std::string deviceCaption() const { return ports_.UpdateDeviceCaption(); }
  int rate() const { return rate_; }
  AudioOutputDevice& audio() { return audio_; }
  Synth& synth() { return synth_; }
  bool closed() const { return closed_; }
  // The master volume slider position (0-32).
  int volume() const { return volume_; }
  void SetVolume(int position);  // tbVolumeChange

 private:
  void Warn(const std::vector<std::string>& w);

  Synth& synth_;
  AudioOutputDevice& audio_;
  Engine engine_;
  EffectUnit effects_;
  std::unique_ptr<SoundFonts> fonts_;
  InputPorts ports_;
  StartupState state_;
  std::string caption_;
  std::vector<std::string> warnings_;
  int rate_ = 44100;
  int volume_ = 26;
  bool initialised_ = false;
  bool closed_ = false;
};

}  // namespace tavik
