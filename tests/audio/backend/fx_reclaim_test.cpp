// Graph edits free what they replace: the snapshots of a processor chain and the effects taken
// out of it, once no rendering block can still be running on them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "audio/dsp.h"

namespace tavik {
namespace {

constexpr std::uint32_t kRate = 44100;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Toggling the output reverb while a render thread runs on the stream's chain: each reverb is
// about 100 KB, so a leak of what the toggles replace shows at once in the heap.
TEST(FxChainReclaim, TogglingTheOutputReverbDoesNotGrowTheHeap) {
  FluidSynthLayer synth;
  const SynthHandle stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
  ASSERT_NE(stream, 0u);
  DspState dsp;
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> buf(256 * 2);
    while (!stop.load()) synth.ChannelGetData(stream, buf.data(), buf.size() * sizeof(float));
  });
  auto toggle = [&](int times) {
    for (int i = 0; i < times; ++i) {
      dsp.EnableOutputReverb(synth, stream, 1 + i % 20);
      dsp.DisableOutputReverb(synth, stream);
    }
  };
  toggle(20);  // containers reach their working size
  const std::size_t before = HeapInUse();
  toggle(1000);
  stop = true;
  audio.join();
  toggle(2);  // nothing reads any more: what the last toggles retired goes too
  const std::size_t after = HeapInUse();
  EXPECT_LT(after, before + 512 * 1024) << "before " << before << ", after " << after;
  synth.StreamFree(stream);
}

}  // namespace
}  // namespace tavik
