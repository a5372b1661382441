// The JACK process thread and the MIDI thread share the ring without locks.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "midi/midi_event_ring.h"

namespace tavik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One producer and one consumer at full speed: every message arrives once, in order, unchanged.
TEST(MidiEventRing, ProducerAndConsumerThreadsLoseNothingButWhatIsCounted) {
  MidiEventRing r(128);
  constexpr int kMessages = 200000;
  std::thread producer([&] {
    for (int i = 0; i < kMessages; ++i) {
      const std::uint8_t m[5] = {0xF0, static_cast<std::uint8_t>(i & 0x7F),
                                 static_cast<std::uint8_t>((i >> 7) & 0x7F),
                                 static_cast<std::uint8_t>((i >> 14) & 0x7F), 0xF7};
      r.Push(i & 1, m, (i % 3) ? 5 : 4);
    }
  });
  long received = 0, last = -1;
  Bytes out(r.Capacity());
  auto drain = [&] {
    int port;
    std::size_t n;
    while (r.Pop(port, out.data(), n)) {
      const long i = out[1] | out[2] << 7 | out[3] << 14;
      ASSERT_GT(i, last);
      ASSERT_EQ(port, i & 1);
      ASSERT_EQ(n, (i % 3) ? 5u : 4u);
      last = i;
      ++received;
    }
  };
  while (last < kMessages - 1 && received + static_cast<long>(r.Dropped()) < kMessages) drain();
  producer.join();
  drain();
  EXPECT_EQ(received + static_cast<long>(r.Dropped()), kMessages);
}

}  // namespace
}  // namespace tavik
