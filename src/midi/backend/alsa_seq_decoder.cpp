#include "midi/backend/alsa_seq_decoder.h"

#include <algorithm>

namespace tavik {
namespace {

// The 7-bit fields of note events are masked as on the wire; the int values of controller
// events are held at the ends of their range instead, so a value just out of range does not wrap
// around to the other end.
std::uint8_t Data7(unsigned value) { return static_cast<std::uint8_t>(value & 0x7F); }
std::uint8_t Value7(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 127)); }
unsigned Value14(int value, int low) {
  return static_cast<unsigned>(std::clamp(value, low, low + 16383) - low);
}

SeqSource From(const snd_seq_addr_t& a) { return {a.client, a.port}; }

bool Covers(const SeqSource& gone, const SeqSource& s) {
  return gone.client == s.client && (gone.port < 0 || gone.port == s.port);
}

// Channel and system-common messages: on the wire their status byte ends a SysEx message.
bool EndsSysEx(int type) {
  switch (type) {
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_NOTEOFF:
    case SND_SEQ_EVENT_KEYPRESS:
    case SND_SEQ_EVENT_CONTROLLER:
    case SND_SEQ_EVENT_PGMCHANGE:
    case SND_SEQ_EVENT_CHANPRESS:
    case SND_SEQ_EVENT_PITCHBEND:
    case SND_SEQ_EVENT_CONTROL14:
    case SND_SEQ_EVENT_NONREGPARAM:
    case SND_SEQ_EVENT_REGPARAM:
    case SND_SEQ_EVENT_SONGPOS:
    case SND_SEQ_EVENT_SONGSEL:
    case SND_SEQ_EVENT_QFRAME:
    case SND_SEQ_EVENT_TUNE_REQUEST:
      return true;
    default:
      return false;
  }
}

}  // namespace

void AlsaSeqDecoder::DecodeTo(const snd_seq_event_t& ev, EmitFn emit, void* user) {
  const SeqSource source = From(ev.source);
  auto message = [&](std::initializer_list<std::uint8_t> bytes) {
    emit(user, {SeqDecoded::Kind::kMessage, source, bytes.begin(), bytes.size()});
  };
  auto gone = [&](SeqSource who) {
    if (inSysEx_ && Covers(who, sysexSource_)) inSysEx_ = false;
    emit(user, {SeqDecoded::Kind::kSourceGone, who, nullptr, 0});
  };

  if (ev.type == SND_SEQ_EVENT_SYSEX) {
    // Variable-length data lives outside the event; without that flag the pointer is not real.
    if (snd_seq_ev_is_variable(&ev) && ev.data.ext.ptr)
      SysExPiece(source, static_cast<const std::uint8_t*>(ev.data.ext.ptr), ev.data.ext.len, emit,
                 user);
    return;
  }
  switch (ev.type) {
    case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
      gone(From(ev.data.connect.sender));
      return;
    case SND_SEQ_EVENT_PORT_EXIT:
      gone(From(ev.data.addr));
      return;
    case SND_SEQ_EVENT_CLIENT_EXIT:
      gone({ev.data.addr.client, -1});
      return;
    default:
      break;
  }

  // The source's SysEx message in progress stays unfinished: it is given up.
  if (EndsSysEx(ev.type) && inSysEx_ && sysexSource_ == source) inSysEx_ = false;

  const auto& n = ev.data.note;
  const auto& c = ev.data.control;
  auto noteStatus = [&](int kind) { return static_cast<std::uint8_t>(kind | (n.channel & 0x0F)); };
  auto ctrlStatus = [&](int kind) { return static_cast<std::uint8_t>(kind | (c.channel & 0x0F)); };
  switch (ev.type) {
    case SND_SEQ_EVENT_NOTEON:  // velocity 0 stays a note-on: the engine reads it as a note-off
      message({noteStatus(0x90), Data7(n.note), Data7(n.velocity)});
      break;
    case SND_SEQ_EVENT_NOTEOFF:
      message({noteStatus(0x80), Data7(n.note), Data7(n.velocity)});
      break;
    case SND_SEQ_EVENT_KEYPRESS:
      message({noteStatus(0xA0), Data7(n.note), Data7(n.velocity)});
      break;
    case SND_SEQ_EVENT_CONTROLLER:
      if (c.param > 127) break;  // no such controller; masking would turn it into another one
      message({ctrlStatus(0xB0), Data7(c.param), Value7(c.value)});
      break;
    case SND_SEQ_EVENT_PGMCHANGE:
      message({ctrlStatus(0xC0), Value7(c.value)});
      break;
    case SND_SEQ_EVENT_CHANPRESS:
      message({ctrlStatus(0xD0), Value7(c.value)});
      break;
    case SND_SEQ_EVENT_PITCHBEND: {
      // -8192..8191 around the centre; the wire carries 0..16383 with 8192 as the centre.
      const unsigned v = Value14(c.value, -8192);
      message({ctrlStatus(0xE0), Data7(v), Data7(v >> 7)});
      break;
    }
    case SND_SEQ_EVENT_CONTROL14: {
      // A 14-bit controller (0-31) is its MSB controller and the LSB one 32 above it.
      const std::uint8_t status = ctrlStatus(0xB0);
      if (c.param < 32) {
        const unsigned v = Value14(c.value, 0);
        message({status, Data7(c.param), Data7(v >> 7)});
        message({status, Data7(c.param + 32), Data7(v)});
      } else if (c.param < 128) {
        message({status, Data7(c.param), Value7(c.value)});
      }
      break;
    }
    case SND_SEQ_EVENT_NONREGPARAM:
    case SND_SEQ_EVENT_REGPARAM: {
      // The parameter number (MSB, LSB) then data entry (MSB, LSB), as a keyboard sends them.
      if (c.param > 16383) break;
      const bool nrpn = ev.type == SND_SEQ_EVENT_NONREGPARAM;
      const std::uint8_t status = ctrlStatus(0xB0);
      const unsigned v = Value14(c.value, 0);
      message({status, static_cast<std::uint8_t>(nrpn ? 99 : 101), Data7(c.param >> 7)});
      message({status, static_cast<std::uint8_t>(nrpn ? 98 : 100), Data7(c.param)});
      message({status, 6, Data7(v >> 7)});
      message({status, 38, Data7(v)});
      break;
    }
    case SND_SEQ_EVENT_SONGPOS: {
      const unsigned v = Value14(c.value, 0);
      message({0xF2, Data7(v), Data7(v >> 7)});
      break;
    }
    case SND_SEQ_EVENT_SONGSEL:
      message({0xF3, Value7(c.value)});
      break;
    case SND_SEQ_EVENT_QFRAME:
      message({0xF1, Value7(c.value)});
      break;
    case SND_SEQ_EVENT_TUNE_REQUEST:
      message({0xF6});
      break;
    case SND_SEQ_EVENT_CLOCK:
      message({0xF8});
      break;
    case SND_SEQ_EVENT_START:
      message({0xFA});
      break;
    case SND_SEQ_EVENT_CONTINUE:
      message({0xFB});
      break;
    case SND_SEQ_EVENT_STOP:
      message({0xFC});
      break;
    case SND_SEQ_EVENT_SENSING:
      message({0xFE});
      break;
    case SND_SEQ_EVENT_RESET:
      message({0xFF});
      break;
    default:
      // Scheduled notes (SND_SEQ_EVENT_NOTE: a note-on and its note-off after a duration) come
      // only through a queue, which Tavik's ports do not use; the rest carries no MIDI.
      break;
  }
}

void AlsaSeqDecoder::SysExPiece(SeqSource from, const std::uint8_t* bytes, std::size_t n,
                                EmitFn emit, void* user) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= 0xF8) {  // real-time bytes may sit inside a message and are messages of their own
      emit(user, {SeqDecoded::Kind::kMessage, from, &bytes[i], 1});
      continue;
    }
    if (b == 0xF0) {
      // A new message; one left unfinished (by this source or another) is given up.
      inSysEx_ = true;
      sysexSource_ = from;
      sysex_[0] = b;
      sysexLength_ = 1;
      continue;
    }
    // Continuations count only from the source whose message is in progress.
    if (!inSysEx_ || !(sysexSource_ == from)) continue;
    if (b == 0xF7) {
      sysex_[sysexLength_++] = b;  // room kept for it
      inSysEx_ = false;
      emit(user, {SeqDecoded::Kind::kMessage, from, sysex_.data(), sysexLength_});
    } else if (b >= 0x80) {
      inSysEx_ = false;  // a status byte ends the message unfinished; it is dropped
    } else if (sysexLength_ < kMaxSysExData) {
      sysex_[sysexLength_++] = b;
    }
  }
}

}  // namespace tavik
