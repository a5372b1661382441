// The MIDI systems Tavik's input ports can live in: the ALSA sequencer and JACK MIDI.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "midi/input_ports.h"

namespace tavik {

// api: "alsa", "jack", or "" (automatic: the ALSA sequencer where it is available, else JACK).
// Returns null for an unknown api name.
std::unique_ptr<MidiInputSystem> CreateMidiInputSystem(const std::string& api,
                                                       const std::string& clientName = "Tavik");

// The two systems themselves (alsa_midi_input.cpp, jack_midi_input.cpp); not opened yet.
std::unique_ptr<MidiInputSystem> CreateAlsaMidiInput(const std::string& clientName);
std::unique_ptr<MidiInputSystem> CreateJackMidiInput(const std::string& clientName);

// The same choice over other makers of the two systems (each given the client name).
struct MidiSystemMakers {
  std::function<std::unique_ptr<MidiInputSystem>(const std::string&)> alsa, jack;
};
std::unique_ptr<MidiInputSystem> CreateMidiInputSystem(const std::string& api,
                                                       const std::string& clientName,
                                                       const MidiSystemMakers& makers);

}  // namespace tavik
