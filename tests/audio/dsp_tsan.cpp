// The delay processor on one thread while the window thread changes the delay length (a new
// ring buffer each time, the replaced one retired) and a MIDI thread changes the send: no race,
// no buffer freed under the processor or lost, and the processor ends on the last length asked
// for.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/dsp.h"
#include "audio/recording_synth.h"
#include "engine/owner.h"

namespace tavik {
namespace {

TEST(DelayConcurrency, LengthChangesWhileProcessing) {
  RecordingSynth synth;
  DspState dsp;
  dsp.SetDelayParams(44100, 3, 10, 100, 50);
  for (int ch = 0; ch < 4; ++ch) {
    dsp.InstallChannelDelay(synth, 1, ch);
    dsp.SetChannelDelaySend(ch, 100);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};  // whole passes over the four channels, counted by the processor
  std::thread audio([&] {
    std::vector<float> block(2 * 256);
    while (!stop.load()) {
      for (int ch = 0; ch < 4; ++ch) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = (i % 17) * 0.01f;
        DspState::ChannelDelayProc(0, 0, block.data(), 256 * 8, dsp.DelayProcUser(ch));
      }
      dsp.StereoWidth.load();
      passes.fetch_add(1);
    }
  });
  // The send and the delay settings change on the engine's owner, as in the program: CC94 from
  // the MIDI stream, the delay edits as the window's commands.
  Engine engine;
  EngineOwner owner(engine);
  owner.Start(0);
  std::thread midi([&] {
    for (int i = 0; i < 20000 && !stop.load(); ++i)
      owner.Call([&] { dsp.SetChannelDelaySend(i % 4, (i % 3) * 60); });
  });
  for (int i = 0; i < 300; ++i)
    owner.Call([&] { dsp.SetDelayParams(44100, 1 + i % 3, 10 + (i * 37) % 990, 100, 50); });
  owner.Call([&] { dsp.SetDelayParams(44100, 1, 500, 100, 50); });
  midi.join();
  owner.Stop();
  for (int ch = 0; ch < 4; ++ch) dsp.SetChannelDelaySend(ch, 100);
  // The buffer for the last length is published now; a pass that starts after this point must
  // take it. The pass under way may have started before, so wait for two more.
  const int seen = passes.load();
  while (passes.load() < seen + 2) std::this_thread::yield();
  stop = true;
  audio.join();
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(dsp.ChannelDelay[ch].length, 22050) << ch;
  dsp.SetDelayParams(44100, 1, 500, 100, 50);  // an edit with no processor running frees all
  EXPECT_EQ(dsp.DelayReclaim.Pending(), 0u);
}

}  // namespace
}  // namespace tavik
