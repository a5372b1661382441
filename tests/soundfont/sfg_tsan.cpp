// The editor re-resolves the played-presets list after each change of the group while both
// ports' MIDI keeps appending to it (on the engine's owner): no entry is lost mid-write, none is
// duplicated, and once the ports are quiet every entry is a preset the group supplies.
#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/owner.h"
#include "soundfont/font_fixture.h"
#include "soundfont/sfg_model.h"

namespace tavik::test {
namespace {

using SfgConcurrencyTest = FontFixture;

void ExpectNoDuplicates(std::vector<int> list) {
  std::sort(list.begin(), list.end());
  EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end()) << "duplicate key";
}

TEST_F(SfgConcurrencyTest, ReResolvingWhileThePortsAppend) {
  std::map<int, std::string> base, extra;
  for (int p = 0; p < 128; ++p) base[Key(0, p)] = "Base " + std::to_string(p);
  for (int p = 0; p < 128; p += 2) extra[Key(1, p)] = "Extra " + std::to_string(p);
  base[Key(128, 0)] = "Kit";
  MakeFont("Base.sf2", base);
  const std::string extraPath = MakeFont("Extra.sf2", extra);
  ASSERT_TRUE(
      fonts->LoadSoundFont(Write("g.sfg", "[SFG]\r\n[SoundFont]\r\nfilename=Base.sf2\r\n")));
  engine.LastChannel = 31;
  SfgModel model(*fonts);
  model.RebuildInstrumentList();
  EngineOwner owner(engine);
  owner.Start(0);
  engine.Owner.store(&owner);

  std::atomic<bool> stop{false};
  std::atomic<long> notes{0};
  auto port = [&](int p) {
    std::uint32_t r = 12345u + static_cast<std::uint32_t>(p);
    while (!stop.load(std::memory_order_relaxed)) {
      r = r * 1103515245u + 12345u;
      const std::uint32_t ch = (r >> 8) % 16, program = (r >> 12) % 128;
      const std::uint32_t bank = (r >> 20) % 2;
      OnEngine(engine, [&] {
        MidiInputCallback(engine, kMimData, p, 0xB0 | ch | (bank << 16), nullptr);
        MidiInputCallback(engine, kMimData, p, 0xC0 | ch | (program << 8), nullptr);
        MidiInputCallback(engine, kMimData, p, 0x90 | ch | (60u << 8) | (100u << 16), nullptr);
        MidiInputCallback(engine, kMimData, p, 0x80 | ch | (60u << 8), nullptr);
      });
      notes.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::thread port0(port, 0), port1(port, 1);

  int rounds = 0;
  while (rounds < 200 || notes.load() < 2000) {
    switch (rounds % 4) {
      case 0:
        model.AddFontAndApply(extraPath, nullptr);
        break;
      case 1:
        model.SetSortByProgram(!model.SortByProgram());
        break;
      case 2:
        model.DeleteFont(1);
        break;  // bank 1 presets now fall back to bank 0
      case 3:
        model.ReResolvePlayedPresets();
        break;
    }
    const std::vector<int> list = model.PlayedPresets();
    ExpectNoDuplicates(list);
    for (int k : list) ASSERT_TRUE(k >= 0 && k <= Key(128, 127)) << k;
    if (rounds % 50 == 24) model.ClearPlayedPresets();  // rounds of appends follow the last one
    ++rounds;
  }
  stop = true;
  port0.join();
  port1.join();
  engine.Owner.store(nullptr);
  owner.Stop();

  model.ReResolvePlayedPresets();
  const std::vector<int> list = model.PlayedPresets();
  EXPECT_FALSE(list.empty());
  ExpectNoDuplicates(list);
  for (int k : list) EXPECT_GE(model.RowOfKey(k), 0) << k;
}

}  // namespace
}  // namespace tavik::test
