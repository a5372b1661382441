// A fresh engine wired to a recording synthesizer, with helpers to feed short messages and
// compare the events the synthesizer received.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "audio/recording_synth.h"
#include "engine/engine.h"

namespace tavik {

inline void PrintTo(const RecordedEvent& ev, std::ostream* os) {
  *os << "{" << ev.channel << ", " << ev.event << ", " << ev.param << "}";
}

using Events = std::vector<RecordedEvent>;

struct EngineHarness {
  RecordingSynth synth;
  Engine e;

  // Starts like the program: every used channel reset with the default drum map; what that
  // sends and posts is discarded.
  explicit EngineHarness(int lastChannel = 31) {
    e.synth = &synth;
    e.SynthStream = 1;
    e.LastChannel = lastChannel;
    ResetChannels(e, -1, true);
    synth.Clear();
    Notes();
  }

  void OnPort(int port, int status, int d1 = 0, int d2 = 0) {
    const std::uint32_t msg = static_cast<std::uint32_t>(status & 0xFF) |
                              (static_cast<std::uint32_t>(d1 & 0xFF) << 8) |
                              (static_cast<std::uint32_t>(d2 & 0xFF) << 16);
    MidiInputCallback(e, kMimData, port, msg, nullptr);
  }
  void Short(int status, int d1 = 0, int d2 = 0) { OnPort(0, status, d1, d2); }

  Events Take() { return synth.TakeEvents(); }

  // Fonts supply every program of the listed banks (row numbers in order).
  void Supply(std::initializer_list<int> banks) {
    std::vector<std::vector<std::int16_t>> rows(129);
    int row = 0;
    for (int b : banks) {
      rows[b].assign(128, 0);
      for (int p = 0; p < 128; ++p) rows[b][p] = static_cast<std::int16_t>(++row);
    }
    e.Mods.SetPresetRows(rows, row);
  }

  // Drains the notification queue.
  std::vector<std::pair<int, int>> Notes() {
    std::vector<std::pair<int, int>> out;
    int c, v;
    while (PollNotify(e, c, v)) out.emplace_back(c, v);
    return out;
  }
};

// The events ApplyChannelPreset sends for a channel with neutral values: mix level (when the
// preset is known) then attack, decay, release, cutoff, resonance.
inline Events PresetEvents(int ch, int mixLevel, int attack = 64, int decay = 64, int release = 64,
                           int cutoff = 64, int resonance = 64) {
  Events out;
  if (mixLevel >= 0) out.push_back({ch, kEventMixLevel, static_cast<std::uint32_t>(mixLevel)});
  out.push_back({ch, kEventAttack, static_cast<std::uint32_t>(attack)});
  out.push_back({ch, kEventDecay, static_cast<std::uint32_t>(decay)});
  out.push_back({ch, kEventRelease, static_cast<std::uint32_t>(release)});
  out.push_back({ch, kEventCutoff, static_cast<std::uint32_t>(cutoff)});
  out.push_back({ch, kEventResonance, static_cast<std::uint32_t>(resonance)});
  return out;
}

inline Events Concat(std::initializer_list<Events> parts) {
  Events out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace tavik
