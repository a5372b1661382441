/*
 * Converts device numbers to list rows and back-fills the "not used" entry, and applies a
 * confirmed choice by opening the ports first and then silencing the stream.
 */
#include "midi/device_choice.h"

#include "core/synth.h"
#include "engine/engine.h"
#include "engine/owner.h"
#include "midi/input_ports.h"

namespace tavik {

int ListRowForDevice(int device, int count) { return device >= 0 && device < count ? device : -1; }

// With count 3, device -1 gives row 0, device 2 gives row 3, and device 3 gives -1.
int ComboRowForDevice(int device, int count) {
  return device >= -1 && device < count ? device + 1 : -1;
}

std::vector<std::string> ComboItems(const std::vector<std::string>& deviceNames) {
  std::vector<std::string> items;
  items.reserve(deviceNames.size() + 1);
  items.emplace_back(kTextNotUsed);
  items.insert(items.end(), deviceNames.begin(), deviceNames.end());
  return items;
}

std::vector<std::string> ApplyDeviceChoice(InputPorts& ports, Engine& e, int device1, int device2) {
  std::vector<std::string> warnings = ports.OpenInputPorts(device1, device2);
  OnEngine(e, [&] {
    const SynthHandle stream = e.SynthStream;
    if (stream == 0 || !e.synth) return;
    const int last = e.LastChannel;
    // LastChannel is inclusive: 31 silences 32 channels.
    for (int ch = 0; ch <= last; ++ch) e.synth->StreamEvent(stream, ch, kEventSoundOff, 0);
  });
  return warnings;
}

}  // namespace tavik
