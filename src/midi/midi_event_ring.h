// A preallocated single-producer/single-consumer ring of MIDI messages, for handing the messages
// a real-time thread receives to a thread that may block. Push and Pop never allocate, lock or
// wait; a message that does not fit is dropped and counted instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavik {

class MidiEventRing {
 public:
  // capacity: bytes of storage, rounded up to a power of two (each message takes its length
  // plus a 16-byte header, rounded up to 4).
  explicit MidiEventRing(std::size_t capacity);
  MidiEventRing(const MidiEventRing&) = delete;
  MidiEventRing& operator=(const MidiEventRing&) = delete;

  // Producer thread. Messages of 1..kMaxMessage bytes, port 0-255; false (and counted) when
  // dropped. The two-part form stores head followed by tail as one message.
  bool Push(int port, const std::uint8_t* data, std::size_t length) {
    return Push(port, data, length, nullptr, 0);
  }
  bool Push(int port, const std::uint8_t* head, std::size_t headLength, const std::uint8_t* tail,
            std::size_t tailLength) {
    return PushStamped(port, 0, 0, head, headLength, tail, tailLength);
  }
  // The same with the message's sender and arrival time (CLOCK_MONOTONIC ns).
  bool PushStamped(int port, std::uint16_t source, std::int64_t time, const std::uint8_t* head,
                   std::size_t headLength, const std::uint8_t* tail = nullptr,
                   std::size_t tailLength = 0);
  // Consumer thread. Copies the oldest message into out, which holds Capacity() bytes (no
  // longer message fits the ring); false when empty.
  bool Pop(int& port, std::uint8_t* out, std::size_t& length) {
    std::uint16_t source = 0;
    std::int64_t time = 0;
    return PopStamped(port, source, time, out, length);
  }
  bool PopStamped(int& port, std::uint16_t& source, std::int64_t& time, std::uint8_t* out,
                  std::size_t& length);

  std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::size_t Capacity() const { return mask_ + 1; }

  static constexpr std::size_t kMaxMessage = 0xFFFFFF;  // 24 bits of length in the header

 private:
  void CopyIn(std::size_t pos, const void* src, std::size_t n);
  void CopyOut(std::size_t pos, void* dst, std::size_t n) const;

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t mask_;
  alignas(64) std::atomic<std::size_t> head_{0};  // bytes written (producer)
  alignas(64) std::atomic<std::size_t> tail_{0};  // bytes read (consumer)
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace tavik
