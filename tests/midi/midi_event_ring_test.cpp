/*
 * Checks the ring that carries MIDI messages, each with its port, from Push to Pop. The tests run
 * in one thread and cover order across the wrap, refusal and counting of messages, joining of two
 * parts, and the sender and time stamps.
 */
#include "midi/midi_event_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An empty result means nothing was queued, which is unambiguous because Push refuses empty
// messages. The buffer is as large as the ring, so a queued message fits.
Bytes PopOne(MidiEventRing& r, int* port) {
  Bytes out(r.Capacity());
  std::size_t n = 0;
  if (!r.Pop(*port, out.data(), n)) return {};
  out.resize(n);
  return out;
}

TEST(MidiEventRing, KeepsOrderPortsAndBytesAcrossTheWrap) {
  MidiEventRing r(64);
  ASSERT_EQ(r.Capacity(), 64u);
  // An 11-byte and a 3-byte message take 48 bytes: the second round writes across the end.
  for (int round = 0; round < 20; ++round) {
    const Bytes a = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, static_cast<std::uint8_t>(round), 0xF7};
    const Bytes b = {0x90, 60, static_cast<std::uint8_t>(round)};
    ASSERT_TRUE(r.Push(1, a.data(), a.size()));
    ASSERT_TRUE(r.Push(0, b.data(), b.size()));
    int port = -1;
    EXPECT_EQ(PopOne(r, &port), a);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(PopOne(r, &port), b);
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(PopOne(r, &port).empty());
  }
  EXPECT_EQ(r.Dropped(), 0u);
}

TEST(MidiEventRing, DropsAndCountsWhatDoesNotFitOrIsInvalid) {
  MidiEventRing r(64);
  const Bytes note = {0x90, 60, 100};  // 20 bytes with its header
  // Three notes use 60 of the 64 bytes, so a fourth needing 20 is refused. That one, the empty
  // message and port 300 make the drop count 3.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.Push(0, note.data(), note.size()));
  EXPECT_FALSE(r.Push(0, note.data(), note.size()));  // full
  EXPECT_FALSE(r.Push(0, note.data(), 0));            // empty message
  EXPECT_FALSE(r.Push(300, note.data(), note.size()));
  EXPECT_EQ(r.Dropped(), 3u);
  int port = -1;
  EXPECT_EQ(PopOne(r, &port), note);  // the queued ones are intact and room is made
  // One pop leaves 40 bytes used, so another 20 fit.
  EXPECT_TRUE(r.Push(1, note.data(), note.size()));
}

TEST(MidiEventRing, TwoPartMessageArrivesAsOne) {
  MidiEventRing r(256);
  const Bytes head = {0xF0, 0x41, 0x10, 0x42}, tail = {0xF7};
  ASSERT_TRUE(r.Push(0, head.data(), head.size(), tail.data(), tail.size()));
  int port = -1;
  EXPECT_EQ(PopOne(r, &port), (Bytes{0xF0, 0x41, 0x10, 0x42, 0xF7}));
}

TEST(MidiEventRing, KeepsSenderAndArrivalTime) {
  MidiEventRing r(256);
  const Bytes note = {0x90, 60, 100};
  // The time needs more than 32 bits, so a narrowing on the way would show.
  ASSERT_TRUE(r.PushStamped(1, 0x1234, 987654321012345, note.data(), note.size()));
  int port = -1;
  std::uint16_t source = 0;
  std::int64_t time = 0;
  Bytes out(r.Capacity());
  std::size_t length = 0;
  ASSERT_TRUE(r.PopStamped(port, source, time, out.data(), length));
  EXPECT_EQ(port, 1);
  EXPECT_EQ(source, 0x1234);
  EXPECT_EQ(time, 987654321012345);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), note);
}

}  // namespace
}  // namespace tavik
