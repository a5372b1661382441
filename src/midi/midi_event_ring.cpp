/*
 * Passes variable-length MIDI messages from one thread to another through a circular byte array.
 * Each record is a fixed header followed by the message, padded to four bytes. The head and tail
 * counters only grow and are masked down to an array position on access; the producer alone moves
 * head and the consumer alone moves tail.
 */
#include "midi/midi_event_ring.h"

#include <algorithm>
#include <cstring>

namespace tavik {

namespace {
// port << 24 | length, the sender's tag, 2 spare bytes, the arrival time.
constexpr std::size_t kHeader = 16;
// A 3-byte message takes 16 + 3 = 19 bytes, rounded up to 20.
std::size_t RecordSize(std::size_t length) { return (kHeader + length + 3) & ~std::size_t{3}; }
// Gives at least 64, and 128 for 100. The masking of positions works only with a power of two.
std::size_t PowerOfTwo(std::size_t n) {
  std::size_t p = 64;
  while (p < n) p <<= 1;
  return p;
}
}  // namespace

MidiEventRing::MidiEventRing(std::size_t capacity)
    : bytes_(new std::uint8_t[PowerOfTwo(capacity)]()), mask_(PowerOfTwo(capacity) - 1) {}

void MidiEventRing::CopyIn(std::size_t pos, const void* src, std::size_t n) {
  // Splits a copy that crosses the end. In a 64-byte ring, 16 bytes at position 60 go as 4 at the
  // end and 12 at the start.
  const std::size_t at = pos & mask_, first = std::min(n, mask_ + 1 - at);
  std::memcpy(bytes_.get() + at, src, first);
  std::memcpy(bytes_.get(), static_cast<const std::uint8_t*>(src) + first, n - first);
}

void MidiEventRing::CopyOut(std::size_t pos, void* dst, std::size_t n) const {
  const std::size_t at = pos & mask_, first = std::min(n, mask_ + 1 - at);
  std::memcpy(dst, bytes_.get() + at, first);
  std::memcpy(static_cast<std::uint8_t*>(dst) + first, bytes_.get(), n - first);
}

bool MidiEventRing::PushStamped(int port, std::uint16_t source, std::int64_t time,
                                const std::uint8_t* data, std::size_t dataLength,
                                const std::uint8_t* more, std::size_t moreLength) {
  const std::size_t length = dataLength + moreLength;
  const std::size_t need = RecordSize(length);
  const std::size_t head = head_.load(std::memory_order_relaxed);
  // Acquire: the consumer has finished reading the bytes it released.
  const std::size_t tail = tail_.load(std::memory_order_acquire);
  // head - tail is the number of bytes in use. With capacity 64, head 100 and tail 60, 24 bytes
  // are free: an 8-byte message needs exactly 24 and fits, a 9-byte one needs 28 and is dropped.
  if (length == 0 || length > kMaxMessage || port < 0 || port > 255 ||
      need > Capacity() - (head - tail)) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  const std::uint32_t header =
      static_cast<std::uint32_t>(port) << 24 | static_cast<std::uint32_t>(length);
  std::uint8_t h[kHeader] = {};
  std::memcpy(h, &header, 4);
  std::memcpy(h + 4, &source, 2);
  std::memcpy(h + 8, &time, 8);
  CopyIn(head, h, kHeader);
  CopyIn(head + kHeader, data, dataLength);
  if (moreLength) CopyIn(head + kHeader + dataLength, more, moreLength);
  head_.store(head + need, std::memory_order_release);  // publishes the bytes written
  return true;
}

bool MidiEventRing::PopStamped(int& port, std::uint16_t& source, std::int64_t& time,
                               std::uint8_t* out, std::size_t& length) {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  if (head_.load(std::memory_order_acquire) == tail) return false;
  std::uint8_t h[kHeader];
  CopyOut(tail, h, kHeader);
  std::uint32_t header = 0;
  std::memcpy(&header, h, 4);
  std::memcpy(&source, h + 4, 2);
  std::memcpy(&time, h + 8, 8);
  port = static_cast<int>(header >> 24);
  length = header & 0xFFFFFF;
  CopyOut(tail + kHeader, out, length);
  // Frees the space only after the message has been copied out, or the producer could overwrite it
  // during the copy.
  tail_.store(tail + RecordSize(length), std::memory_order_release);
  return true;
}

}  // namespace tavik
