// What each channel plays and why, as the engine's owner sees it at one moment: the channels
// window and `tavik-trace --channels` read this copy instead of the owner's tables.
//
// Threads: TakeChannelSnapshot runs on the owner (other threads: through OnEngine); the copy is
// plain values the taker keeps. It fills a fixed array: no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine.h"

namespace tavik {

// Why the channel plays the preset it plays, as far as the engine decides it (the font the
// preset comes from is the font list's business: see app/channels_model.h).
enum class PresetRule : std::uint8_t {
  kNone,          // no font has the preset nor its fallback: the channel is silent
  kExact,         // the bank and program asked for
  kBankFallback,  // the bank asked for is missing: bank 0 of the program
  kKitFallback,   // the kit asked for is missing: the standard kit (bank 128, program 0)
  kDisabled,      // the group disabled the preset asked for: bank 0 of the program
};

// How a drum channel became one.
enum class DrumSource : std::uint8_t { kNotDrum, kDrumMap, kSysEx, kXgBank };

struct ChannelRow {
  int channel = 0;  // 0-31: port channel / 16, MIDI channel channel % 16
  bool drum = false;
  DrumSource drumBy = DrumSource::kNotDrum;
  int drumMap = 0;  // drum map number of a drum channel
  StreamMode mode = kModeNone;
  int bankMsb = 0, bankLsb = 0, program = 0;  // as received
  int askedBank = 0, askedProgram = 0;        // what the engine looks up (128 = drum kits)
  int presetKey = -1;                         // bank * 256 + program that plays; -1 none
  PresetRule rule = PresetRule::kNone;
  int volume = 100, expression = 127, pan = 64, bendRange = 2;
  bool sustain = false;
  int heldNotes = 0;
  float level = 0.0f;  // the channel's own output, 1.0 = full scale
  bool locked = false, muted = false, soloed = false, audible = true;
};

struct ChannelSnapshot {
  int channels = 16;  // 16 or 32
  std::array<ChannelRow, kMaxChannels> rows{};
};

// Owner only (see above).
void TakeChannelSnapshot(const Engine& e, ChannelSnapshot& out);

}  // namespace tavik
