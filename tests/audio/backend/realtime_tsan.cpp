// The real threads around the FluidSynth layer at once: a render thread pulling audio with a
// clock (so events wait for their frames and the audio thread applies them), the engine's owner
// delivering from the lock-free ring a real-time producer fills (controller 71 among its messages
// brings in the resonance headroom while the render thread steps it), and the window thread
// resetting channels through the owner and loading and freeing fonts. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"
#include "engine/engine.h"
#include "engine/owner.h"
#include "midi/midi_event_ring.h"

namespace tavik {
namespace {

TEST(RealtimeThreads, RenderMidiAndWindowThreadsShareTheLayer) {
  test::TempDir dir;
  const std::string path = dir / "test.sf2";
  ASSERT_TRUE(test::Sf2Writer::Standard().Write(path));

  FluidSynthLayer synth;
  const SynthHandle stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode, 44100);
  ASSERT_NE(stream, 0u);
  SynthHandle font = synth.FontInit(path, 0);
  ASSERT_NE(font, 0u);
  FontEntry entry{font, -1, 0};
  ASSERT_TRUE(synth.StreamSetFonts(stream, &entry, 1));
  Engine e;
  e.synth = &synth;
  e.SynthStream = stream;
  e.LastChannel = 15;
  ResetChannels(e, -1, true);

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0}, delivered{0};
  auto now = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  };
  std::thread render([&] {
    std::vector<float> out(256 * 2);
    while (!stop.load()) {
      synth.StreamSetClock(stream, now());
      synth.ChannelGetData(stream, out.data(), static_cast<std::uint32_t>(out.size() * 4));
      blocks.fetch_add(1);
    }
  });

  // The producer stands for the JACK process callback; the owner delivers.
  MidiEventRing ring(1 << 12);
  EngineOwner owner(e);
  e.Owner.store(&owner);
  owner.Start(0);
  struct Source {
    Engine* e;
    MidiEventRing* ring;
    std::vector<std::uint8_t> buf;
    std::atomic<long>* delivered;
  } src{&e, &ring, std::vector<std::uint8_t>(ring.Capacity()), &delivered};
  owner.SetSource(
      0,
      [](void* user) {
        auto* s = static_cast<Source*>(user);
        int port;
        std::uint16_t source;
        std::int64_t time;
        std::size_t n;
        while (s->ring->PopStamped(port, source, time, s->buf.data(), n)) {
          const std::uint32_t msg = s->buf[0] | s->buf[1] << 8 | (n > 2 ? s->buf[2] << 16 : 0);
          s->e->EventTime = time;
          MidiInputCallback(*s->e, kMimData, port, msg, nullptr);
          s->e->EventTime = 0;
          s->delivered->fetch_add(1);
        }
      },
      &src);
  std::thread producer([&] {
    std::mt19937 rng(1);
    for (int i = 0; i < 20000; ++i) {
      const std::uint32_t r = rng();
      const std::uint8_t ch = r & 15, key = 40 + ((r >> 4) & 31);
      const std::uint8_t kinds[4][3] = {{static_cast<std::uint8_t>(0x90 | ch), key, 100},
                                        {static_cast<std::uint8_t>(0x80 | ch), key, 0},
                                        {static_cast<std::uint8_t>(0xC0 | ch), key, 0},
                                        {static_cast<std::uint8_t>(0xB0 | ch),
                                         static_cast<std::uint8_t>(r & (1 << 20) ? 71 : 7), key}};
      const int kind = static_cast<int>((r >> 10) & 3);
      ring.PushStamped(0, 0, now(), kinds[kind], kind == 2 ? 2 : 3);
      owner.Wake();
      if ((i & 63) == 0) std::this_thread::yield();
    }
  });

  // The window thread: resets, and a font hand-over (load the new, switch, free the old).
  for (int round = 0; round < 30; ++round) {
    OnEngine(e, [&] { ResetChannel(e, round & 15); });
    const SynthHandle next = synth.FontInit(path, 0);
    ASSERT_NE(next, 0u);
    FontEntry ne{next, -1, 0};
    ASSERT_TRUE(synth.StreamSetFonts(stream, &ne, 1));
    EXPECT_TRUE(synth.FontFree(font));
    font = next;
    if (round % 10 == 9) FullReset(e);  // sends its reset to the owner itself
  }
  producer.join();
  owner.Wake();
  owner.SetSource(0, nullptr, nullptr);  // runs after what the wake drained
  // What is still queued: delivered by a last drain on the owner.
  owner.Call([&] {
    int port;
    std::uint16_t source;
    std::int64_t time;
    std::size_t n;
    while (ring.PopStamped(port, source, time, src.buf.data(), n)) {
      const std::uint32_t msg = src.buf[0] | src.buf[1] << 8 | (n > 2 ? src.buf[2] << 16 : 0);
      MidiInputCallback(e, kMimData, port, msg, nullptr);
      delivered.fetch_add(1);
    }
  });
  e.Owner.store(nullptr);
  owner.Stop();
  stop = true;
  render.join();
  EXPECT_EQ(delivered.load() + static_cast<long>(ring.Dropped()), 20000);
  EXPECT_GT(blocks.load(), 0);
  synth.StreamFree(stream);
}

}  // namespace
}  // namespace tavik
