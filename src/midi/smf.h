// Standard MIDI File reader: formats 0 and 1 (also inside a RIFF RMID wrapper), running status,
// SysEx events (F0, and F7 for continuations and escapes), meta events, and the tempo map, so
// every event of every track gets its time and all tracks merge into one list in time order.
//
// Malformed files are refused with an SmfError whose text names the file and the place; the
// reader never reads past the bytes it was given.
//
// Threads: plain functions on the caller's data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavik {

class SmfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SmfEventKind : std::uint8_t {
  kChannel,  // 2 or 3 bytes: status and data bytes (running status already expanded)
  kSystem,   // F1-F6, F8-FE as found in some files: status and its data bytes
  kSysEx,    // a complete system-exclusive message F0 ... (F7), packets already joined
  kEscape,   // the bytes of an F7 event that continues no SysEx, to be sent as they are
  kMeta,     // meta event: metaType and its data
};

struct SmfEvent {
  std::uint64_t tick = 0;
  double seconds = 0.0;
  std::uint32_t track = 0;
  SmfEventKind kind = SmfEventKind::kChannel;
  std::uint8_t metaType = 0;  // kMeta only
  std::vector<std::uint8_t> bytes;

  // A channel or system message packed as a MIDI input port delivers it: status in bits 0-7,
  // first data byte in 8-15, second in 16-23.
  std::uint32_t ShortMessage() const;
  // Sample position at the given rate (rounded to the nearest sample).
  std::uint64_t Sample(std::uint32_t rate) const;
};

// Meta event types the reader itself interprets.
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaMidiPort = 0x21;

// Data bytes that follow a status byte (F0 excluded: a SysEx message runs to its end).
int MidiDataBytes(std::uint8_t status);

struct SmfFile {
  int format = 0;
  int trackCount = 0;
  int division = 0;  // the header's raw 16-bit value; negative = SMPTE frames
  // Every event of every track in time order; events at the same tick keep the order of their
  // tracks, and within a track their order in the file.
  std::vector<SmfEvent> events;
  double durationSeconds = 0.0;  // time of the latest End of Track (or of the last event)
};

// Sends a file's events to the input ports as a player does: channel, system and SysEx messages,
// and escapes that form one whole message, go to the port of their track; a track's MIDI-port meta
// event naming port 1 moves it to the second port in two-port mode.
class SmfPortRouter {
 public:
  SmfPortRouter(const SmfFile& file, bool twoPorts);
  // The port the event's bytes go to, or -1 when the event sends nothing.
  int Route(const SmfEvent& ev);

 private:
  std::vector<int> trackPort_;
  bool twoPorts_;
};

// Parses a file's bytes; `name` is used in error texts.
SmfFile ParseSmf(std::span<const std::uint8_t> data, const std::string& name);
// Reads and parses a file; SmfError names the path when it cannot be read or is malformed.
SmfFile ReadSmfFile(const std::string& path);

}  // namespace tavik
