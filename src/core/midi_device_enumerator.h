// What start-up needs of the MIDI input ports: counting the devices, and whether a MIDI system is
// there at all. The ports implement it; start-up and the tools only see this.
#pragma once

namespace tavik {

class MidiDeviceEnumerator {
 public:
  virtual ~MidiDeviceEnumerator() = default;
  virtual int EnumerateInputDevices() = 0;
  // Whether a MIDI system is there at all (Tavik's own ports can exist without other devices).
  virtual bool HasMidiSystem() { return false; }
};

}  // namespace tavik
