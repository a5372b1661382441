// Whole-font loads (loading strategy 2) while the layer plays: a render thread pulls audio, a
// MIDI thread plays notes and program changes, and the window thread loads fonts whole before
// and after handing them to the stream (the swap happens under the render), stops loads and
// frees fonts. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

class Counting : public LoadWatch {
 public:
  explicit Counting(bool stop) : stop_(stop) {}
  bool Progress(std::uint64_t, std::uint64_t) override { return !stop_; }

 private:
  bool stop_;
};

TEST(WholeLoadThreads, LoadsSwapsAndStopsWhileThePlayGoesOn) {
  test::TempDir dir;
  ASSERT_TRUE(test::Sf2Writer::Standard().Write(dir / "a.sf2"));
  ASSERT_TRUE(test::Sf2Writer::Standard().Write(dir / "b.sf2"));
  FluidSynthLayer synth;
  const SynthHandle stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode, 44100);
  ASSERT_NE(stream, 0u);
  SynthHandle a = synth.FontInit(dir / "a.sf2", 0);
  ASSERT_NE(a, 0u);
  FontEntry first{a, -1, 0};
  ASSERT_TRUE(synth.StreamSetFonts(stream, &first, 1));

  std::atomic<bool> stop{false};
  std::thread render([&] {
    std::vector<float> out(256 * 2);
    while (!stop.load())
      synth.ChannelGetData(stream, out.data(), static_cast<std::uint32_t>(out.size() * 4));
  });
  std::thread midi([&] {
    for (int i = 0; !stop.load(); ++i) {
      const int ch = i % 16;
      synth.StreamEvent(stream, ch, kEventProgram, (i / 16) % 2 ? 16 : 0);
      synth.StreamEvent(stream, ch, kEventNote,
                        static_cast<std::uint32_t>(60 + i % 12 + 100 * 256));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      synth.StreamEvent(stream, ch, kEventNote, static_cast<std::uint32_t>(60 + i % 12));
    }
  });

  for (int round = 0; round < 6; ++round) {
    // Loaded whole before the stream has it, or swapped in while it plays; every other load of
    // the fresh font is stopped before it starts.
    SynthHandle b = synth.FontInit(dir / "b.sf2", 0);
    ASSERT_NE(b, 0u);
    Counting stopAtOnce(true), goOn(false);
    EXPECT_EQ(synth.FontLoadAll(b, &stopAtOnce), kSynthErrorStopped);
    if (round % 2 == 0) {
      EXPECT_EQ(synth.FontLoadAll(b, &goOn), 0);
    }
    FontEntry both[] = {{b, -1, 0}, {a, -1, 0}};
    ASSERT_TRUE(synth.StreamSetFonts(stream, both, 2));
    EXPECT_EQ(synth.FontLoadAll(b, &goOn), 0);
    FontInfo info;
    ASSERT_TRUE(synth.FontGetInfo(b, &info));
    EXPECT_EQ(info.loadedBytes, info.sampleBytes);
    ASSERT_TRUE(synth.StreamSetFonts(stream, &first, 1));
    EXPECT_TRUE(synth.FontFree(b));
  }
  stop = true;
  render.join();
  midi.join();
}

}  // namespace
}  // namespace tavik
