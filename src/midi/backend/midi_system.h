// The MIDI systems Tavik's input ports can live in: the ALSA sequencer and JACK MIDI.
#pragma once

#include <memory>
#include <string>

#include "midi/input_ports.h"

namespace tavik {

// api: "alsa", "jack", or "" (automatic: the ALSA sequencer where it is available, else JACK).
// Returns null for an unknown api name.
std::unique_ptr<MidiInputSystem> CreateMidiInputSystem(const std::string& api,
                                                      const std::string& clientName = "Tavik");

}  // namespace tavik
