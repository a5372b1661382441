// ALSA sequencer events into the MIDI bytes Tavik's ports take, apart from the sequencer I/O:
// short messages, system-exclusive messages assembled from the pieces the sequencer delivers
// them in, and the notices that a source went away. One decoder per Tavik port; it runs on the
// sequencer reader thread and allocates nothing.
#pragma once

#include <alsa/asoundlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/engine.h"
#include "engine/sysex.h"

namespace tavik {

// A sequencer address; port -1 stands for every port of the client.
struct SeqSource {
  int client = -1;
  int port = -1;
  bool operator==(const SeqSource&) const = default;
};

// The engine's tag of a source: the client + 1 in the high byte (so that 0 stays "no source"; the
// sequencer has fewer than 255 clients), the port in the low byte.
constexpr SourceTag SeqSourceTag(SeqSource s) {
  return static_cast<SourceTag>(((s.client + 1) & 0xFF) << 8 | (s.port & 0xFF));
}

// The tags a source that went away covers, as ReleaseSource takes them: (tag & mask) == match.
struct SeqTagMatch {
  SourceTag match, mask;
};
constexpr SeqTagMatch SeqGoneMatch(SeqSource gone) {
  if (gone.port < 0) return {SeqSourceTag({gone.client, 0}), 0xFF00};
  return {SeqSourceTag(gone), 0xFFFF};
}

struct SeqDecoded {
  enum class Kind {
    kMessage,     // data/length: one whole MIDI message, valid during the call
    kSourceGone,  // the source no longer feeds the port (unsubscribed, or its port or client ended)
  };
  Kind kind = Kind::kMessage;
  SeqSource source;
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
};

class AlsaSeqDecoder {
 public:
  // A SysEx message longer than this is cut here and still ended with F7, as the port's buffer
  // would cut it anyway.
  static constexpr std::size_t kMaxSysExData = kSysExBufferLength;

  // Calls emit(const SeqDecoded&) for every result of the event, in order: none for events that
  // carry no MIDI (or a SysEx piece that does not end its message), several for a parameter
  // event that stands for several controllers or a SysEx piece holding more than one message.
  template <class Emit>
  void Decode(const snd_seq_event_t& ev, Emit&& emit) {
    using E = std::remove_reference_t<Emit>;
    DecodeTo(
        ev, [](void* e, const SeqDecoded& d) { (*static_cast<E*>(e))(d); },
        const_cast<void*>(static_cast<const void*>(&emit)));
  }

  // Forgets a SysEx message in progress (the port's source changed).
  void Reset() { inSysEx_ = false; }

 private:
  using EmitFn = void (*)(void* user, const SeqDecoded& decoded);
  void DecodeTo(const snd_seq_event_t& ev, EmitFn emit, void* user);
  void SysExPiece(SeqSource from, const std::uint8_t* bytes, std::size_t n, EmitFn emit,
                  void* user);

  // The SysEx message being assembled: from one source at a time; F0 first, room for the F7.
  std::array<std::uint8_t, kMaxSysExData + 1> sysex_{};
  std::size_t sysexLength_ = 0;
  SeqSource sysexSource_;
  bool inSysEx_ = false;
};

}  // namespace tavik
