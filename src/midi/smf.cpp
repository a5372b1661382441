/*
 * Turns a Standard MIDI File into one list of events with times in seconds, and picks the port
 * each event is played on. ParseSmf strips a RIFF wrapper, checks the header and lets a
 * TrackReader append each track's events to the shared list; it then sorts the list by tick and
 * AssignTimes converts ticks to seconds. Malformed input ends in an SmfError naming the file, not
 * in a partial result. SmfPortRouter remembers a port for each track, so it needs the events in
 * list order.
 */
#include "midi/smf.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tavik {

namespace {

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
  return buf;
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint32_t Le32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
         p[0];
}

// Data bytes that follow a system common or real-time status (F1-FE, not F7).
int SystemDataBytes(std::uint8_t status) {
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 1;
    case 0xF2:
      return 2;
    default:
      return 0;
  }
}

// Reads the events of one track from the bytes between begin and end. It keeps a reference to the
// name and a view of the file, so both must outlive it; ParseSmf uses it only as a temporary.
class TrackReader {
 public:
  TrackReader(const std::string& name, std::span<const std::uint8_t> file, std::size_t begin,
              std::size_t end, std::uint32_t track)
      : name_(name), d_(file), pos_(begin), end_(end), track_(track) {}

  void Read(std::vector<SmfEvent>& out) {
    // Delta times add up to an absolute tick, which is what later lets the tracks be merged.
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    // An index and not a pointer, because push_back may move the events.
    std::ptrdiff_t openSysEx = -1;  // index in out of a SysEx still waiting for F7 packets
    while (pos_ < end_) {
      tick += ReadVarLen("delta time");
      const std::size_t at = pos_;
      const std::uint8_t b = Next("event");
      SmfEvent e;
      e.tick = tick;
      e.track = track_;
      if (b == 0xFF) {
        e.kind = SmfEventKind::kMeta;
        e.metaType = Next("meta event type");
        e.bytes = Take(ReadVarLen("meta event length"), "meta event");
        const bool end = e.metaType == kMetaEndOfTrack;
        out.push_back(std::move(e));
        if (end) return;  // anything after End of Track is not part of the track
      } else if (b == 0xF0) {
        e.kind = SmfEventKind::kSysEx;
        // The file's length doesn't count the F0, so it is put back in front. F0 02 43 12 followed
        // later by the packet F7 02 00 F7 becomes one event, F0 43 12 00 F7, at the tick of its
        // first part.
        std::vector<std::uint8_t> data = Take(ReadVarLen("SysEx length"), "SysEx event");
        e.bytes.reserve(data.size() + 1);
        e.bytes.push_back(0xF0);
        e.bytes.insert(e.bytes.end(), data.begin(), data.end());
        const bool complete = !data.empty() && data.back() == 0xF7;
        out.push_back(std::move(e));
        openSysEx = complete ? -1 : static_cast<std::ptrdiff_t>(out.size() - 1);
      } else if (b == 0xF7) {
        std::vector<std::uint8_t> data = Take(ReadVarLen("SysEx length"), "SysEx event");
        // F7 has two meanings: it continues a SysEx that hasn't ended yet, or else introduces raw
        // bytes to send. An empty raw packet leaves no event.
        if (openSysEx >= 0) {  // the next packet of a divided SysEx
          std::vector<std::uint8_t>& joined = out[static_cast<std::size_t>(openSysEx)].bytes;
          joined.insert(joined.end(), data.begin(), data.end());
          if (!data.empty() && data.back() == 0xF7) openSysEx = -1;
        } else if (!data.empty()) {
          e.kind = SmfEventKind::kEscape;
          e.bytes = std::move(data);
          out.push_back(std::move(e));
        }
      } else if (b > 0xF0) {
        // System common and real-time bytes do not belong in a file, but some files have them;
        // they are read with their usual lengths so the rest of the track stays in step.
        e.kind = SmfEventKind::kSystem;
        e.bytes.push_back(b);
        for (int i = SystemDataBytes(b); i > 0; --i) e.bytes.push_back(DataByte(b));
        // System common bytes cancel the running status, while real-time bytes from F8 up leave it
        // alone.
        if (b < 0xF8) running = 0;
        out.push_back(std::move(e));
      } else {
        std::uint8_t status = b;
        if (b < 0x80) {
          // Running status; SysEx and meta events in between keep it, as most writers expect.
          if (running == 0) Fail("data byte " + Hex2(b) + " without a status byte", at);
          status = running;
          // Steps back so that the byte just read is taken again as the first data byte. After 90
          // 3C 40, an event of just 3C 00 becomes 90 3C 00.
          --pos_;
        }
        running = status;
        e.kind = SmfEventKind::kChannel;
        e.bytes.push_back(status);
        // Program change (C0) and channel pressure (D0) carry one data byte, the other channel
        // messages two.
        const int count = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        for (int i = 0; i < count; ++i) e.bytes.push_back(DataByte(status));
        out.push_back(std::move(e));
      }
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what, std::size_t at) const {
    throw SmfError(name_ + ": track " + std::to_string(track_ + 1) + ": " + what + " at byte " +
                   std::to_string(at));
  }

  std::uint8_t Next(const char* what) {
    // The limit is the end of this track, so a damaged event can't read on into the next chunk.
    if (pos_ >= end_) Fail(std::string("track ends inside a ") + what, pos_);
    return d_[pos_++];
  }

  std::uint8_t DataByte(std::uint8_t status) {
    const std::size_t at = pos_;
    const std::uint8_t v = Next("message");
    if (v >= 0x80)
      Fail("byte " + Hex2(v) + " where a data byte of " + Hex2(status) + " was expected", at);
    return v;
  }

  std::uint32_t ReadVarLen(const char* what) {
    std::uint32_t v = 0;
    // Seven bits per byte, highest first: 81 00 gives 1 * 128 + 0 = 128. Four bytes hold at most
    // 28 bits, so v can't overflow; a fourth byte that still announces another is an error.
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = Next(what);
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return v;
    }
    Fail(std::string("over-long ") + what, pos_);
  }

  std::vector<std::uint8_t> Take(std::uint32_t n, const char* what) {
    // Compared by subtraction so that a huge n can't overflow the sum. pos_ never exceeds end_,
    // because Next and Take both check before moving it.
    if (n > end_ - pos_)
      Fail(std::string(what) + " of " + std::to_string(n) + " bytes runs past the end of the track",
           pos_);
    std::vector<std::uint8_t> v(d_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                d_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return v;
  }

  const std::string& name_;
  std::span<const std::uint8_t> d_;
  std::size_t pos_, end_;
  std::uint32_t track_;
};

// The MIDI data of a RIFF RMID file, or the bytes as they are.
std::span<const std::uint8_t> Unwrap(std::span<const std::uint8_t> d, const std::string& name) {
  // The result is a view into the caller's bytes, not a copy, so those bytes must stay alive while
  // it is used.
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return d;
  if (std::memcmp(d.data() + 8, "RMID", 4) != 0)
    throw SmfError(name + ": a RIFF file, but not a MIDI file (RMID)");
  std::size_t pos = 12;
  // The pad byte of an odd last chunk may be missing, so pos can pass the end by one.
  while (pos <= d.size() && d.size() - pos >= 8) {
    const std::uint32_t len = Le32(d.data() + pos + 4);
    if (std::memcmp(d.data() + pos, "data", 4) == 0) {
      if (len > d.size() - pos - 8) throw SmfError(name + ": the RMID data chunk is cut short");
      return d.subspan(pos + 8, len);
    }
    // A chunk running past the end stops the search, which ends in the error below.
    if (len > d.size() - pos - 8) break;
    // A 5-byte chunk advances pos by 8 + 5 + 1 = 14.
    pos += 8 + len + (len & 1);  // RIFF chunks are padded to even lengths
  }
  throw SmfError(name + ": the RMID file holds no MIDI data");
}

// Expects the events sorted by tick: the unsigned difference from baseTick would wrap if an event
// came before the last tempo change.
void AssignTimes(SmfFile& f) {
  if (f.division < 0) {
    // SMPTE: -frames per second in the high byte (29 = 30 drop frame), ticks per frame low.
    const int fps = -static_cast<std::int8_t>((f.division >> 8) & 0xFF);
    const int perFrame = f.division & 0xFF;
    // Division 0xE728 means 25 frames (E7 is -25) of 40 ticks, or 1000 ticks per second, so tick
    // 500 falls at 0.5 seconds.
    const double rate = (fps == 29 ? 29.97 : fps) * perFrame;
    for (SmfEvent& e : f.events) e.seconds = static_cast<double>(e.tick) / rate;
  } else {
    double tempo = 500000.0;  // microseconds per quarter note until the first tempo event
    std::uint64_t baseTick = 0;
    double baseSeconds = 0.0;
    for (SmfEvent& e : f.events) {
      // Time is counted from the last tempo change. With division 480 and the starting tempo, tick
      // 960 is at 1.0 seconds; if the tempo becomes 250000 there, tick 1440 is at 1.0 + 0.25 =
      // 1.25.
      e.seconds = baseSeconds + static_cast<double>(e.tick - baseTick) * tempo /
                                    (1e6 * static_cast<double>(f.division));
      if (e.kind == SmfEventKind::kMeta && e.metaType == kMetaTempo && e.bytes.size() >= 3) {
        // The tempo event itself is timed with the old tempo, then becomes the base for what
        // follows.
        baseTick = e.tick;
        baseSeconds = e.seconds;
        tempo = static_cast<double>((std::uint32_t{e.bytes[0]} << 16) |
                                    (std::uint32_t{e.bytes[1]} << 8) | e.bytes[2]);
      }
    }
  }
  f.durationSeconds = f.events.empty() ? 0.0 : f.events.back().seconds;
}

}  // namespace

std::uint32_t SmfEvent::ShortMessage() const {
  std::uint32_t m = 0;
  // Lowest byte first, the packing InputPorts uses for live input: 90 3C 40 gives 0x403C90. Bytes
  // after the third are ignored.
  for (std::size_t i = 0; i < bytes.size() && i < 3; ++i) m |= std::uint32_t{bytes[i]} << (8 * i);
  return m;
}

std::uint64_t SmfEvent::Sample(std::uint32_t rate) const {
  // Rounds to the nearest sample: 0.5 seconds at 44100 gives 22050.
  return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

SmfFile ParseSmf(std::span<const std::uint8_t> file, const std::string& name) {
  const std::span<const std::uint8_t> d = Unwrap(file, name);
  if (d.size() < 14 || std::memcmp(d.data(), "MThd", 4) != 0)
    throw SmfError(name + ": not a Standard MIDI File (no MThd header)");
  const std::uint32_t headerLen = Be32(d.data() + 4);
  // The size check above guarantees 14 bytes, so the subtraction can't wrap.
  if (headerLen < 6 || headerLen > d.size() - 8)
    throw SmfError(name + ": the MThd header is cut short");
  SmfFile f;
  f.format = (d[8] << 8) | d[9];
  const int announced = (d[10] << 8) | d[11];
  // Read as signed, so a set top bit gives a negative value, which marks SMPTE timing.
  f.division = static_cast<std::int16_t>((d[12] << 8) | d[13]);
  if (f.format > 1)
    throw SmfError(name + ": MIDI file format " + std::to_string(f.format) +
                   " is not supported (only formats 0 and 1)");
  if (announced == 0) throw SmfError(name + ": the file has no tracks");
  // Either zero would make AssignTimes divide by zero.
  if (f.division == 0 || (f.division < 0 && (f.division & 0xFF) == 0))
    throw SmfError(name + ": the header gives no time division");
  if (f.division < 0) {
    const int fps = -static_cast<std::int8_t>((f.division >> 8) & 0xFF);
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
      throw SmfError(name + ": unknown SMPTE frame rate " + std::to_string(fps));
  }

  // Uses the stated header length, so a header longer than 6 bytes is skipped whole.
  std::size_t pos = 8 + headerLen;
  std::uint32_t track = 0;
  while (static_cast<int>(track) < announced) {
    // pos never passes the end, since every length is checked before it is added; the unsigned
    // subtraction therefore can't wrap.
    if (d.size() - pos < 8)
      throw SmfError(name + ": the file ends after " + std::to_string(track) + " of " +
                     std::to_string(announced) + " tracks");
    const std::uint32_t len = Be32(d.data() + pos + 4);
    const bool isTrack = std::memcmp(d.data() + pos, "MTrk", 4) == 0;
    if (len > d.size() - pos - 8) {
      if (isTrack)
        throw SmfError(name + ": track " + std::to_string(track + 1) + " is cut short (" +
                       std::to_string(len) + " bytes announced, " +
                       std::to_string(d.size() - pos - 8) + " present)");
      throw SmfError(name + ": a chunk at byte " + std::to_string(pos) + " is cut short");
    }
    // Only MTrk chunks count towards the announced number of tracks.
    if (isTrack) {
      TrackReader(name, d, pos + 8, pos + 8 + len, track).Read(f.events);
      ++track;
    }
    pos += 8 + len;  // chunks of other kinds are skipped
  }
  f.trackCount = static_cast<int>(track);
  // The sort must be stable: events at the same tick keep their order within a track, and earlier
  // tracks come first. A tempo or port event therefore still precedes the notes written after it.
  std::stable_sort(f.events.begin(), f.events.end(),
                   [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
  AssignTimes(f);
  return f;
}

SmfFile ReadSmfFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!fp) throw SmfError("cannot open " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> data;
  std::uint8_t buf[65536];
  for (;;) {
    const std::size_t got = std::fread(buf, 1, sizeof buf, fp.get());
    data.insert(data.end(), buf, buf + got);
    // A short read means end of file or an error; ferror below tells them apart.
    if (got < sizeof buf) break;
  }
  if (std::ferror(fp.get())) throw SmfError("cannot read " + path + ": " + std::strerror(errno));
  return ParseSmf(data, path);
}

int MidiDataBytes(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    case 0xF0:
      return status == 0xF1 || status == 0xF3 ? 1 : (status == 0xF2 ? 2 : 0);
    default:
      return 2;
  }
}

// Every track starts on port 0, and the table has at least one entry.
SmfPortRouter::SmfPortRouter(const SmfFile& file, bool twoPorts)
    : trackPort_(static_cast<std::size_t>(std::max(file.trackCount, 1)), 0), twoPorts_(twoPorts) {}

// Returns the port to send the event to, or -1 when there is nothing to send. A port meta event
// affects only later events of its own track, so calls must follow the file's order.
int SmfPortRouter::Route(const SmfEvent& ev) {
  const int port = ev.track < trackPort_.size() ? trackPort_[ev.track] : 0;
  switch (ev.kind) {
    case SmfEventKind::kChannel:
    case SmfEventKind::kSystem:
    case SmfEventKind::kSysEx:
      return ev.bytes.empty() ? -1 : port;
    // C0 05 is sent, being a status with its one data byte; C0 05 07 has a byte too many and gives
    // -1.
    case SmfEventKind::kEscape:
      // Bytes to send as they are: a SysEx, or one short message.
      if (!ev.bytes.empty() &&
          (ev.bytes[0] == 0xF0 || (ev.bytes[0] >= 0x80 && static_cast<int>(ev.bytes.size()) ==
                                                              MidiDataBytes(ev.bytes[0]) + 1)))
        return port;
      return -1;
    case SmfEventKind::kMeta:
      // Only the value 1 selects the second port, and only in two-port use; other values select
      // port 0.
      if (ev.metaType == kMetaMidiPort && ev.bytes.size() == 1 && ev.track < trackPort_.size())
        trackPort_[ev.track] = (ev.bytes[0] == 1 && twoPorts_) ? 1 : 0;
      return -1;
  }
  return -1;
}

}  // namespace tavik
