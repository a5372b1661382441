// The MIDI side's lookups (on the engine's owner, as the program delivers MIDI) while the window
// thread loads groups again and again: they see the old or the new tables, and never load from a
// font after it was freed.
#include <atomic>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "engine/owner.h"
#include "soundfont/font_fixture.h"

namespace tavik::test {
namespace {

using FontsConcurrencyTest = FontFixture;

TEST_F(FontsConcurrencyTest, LookupsDuringLoadsNeverReachFreedFonts) {
  MakeFont("A.sf2", {{Key(0, 0), "A0"}, {Key(0, 1), "A1"}, {Key(128, 0), "Kit"}});
  MakeFont("B.sf2", {{Key(0, 0), "B0"}, {Key(5, 1), "B5"}});
  std::string g1 = Write("one.sfg",
                         "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\n[SoundFont]\r\n"
                         "filename=B.sf2\r\n[PRESET 000:000]\r\nIndex=1\r\n");
  std::string g2 = Write("two.sfg",
                         "[SFG]\r\n[SoundFont]\r\nfilename=B.sf2\r\n"
                         "[PRESET 005:001]\r\nDisabled=1\r\nVolume=80\r\n");
  engine.LoadingType = 1;
  ASSERT_TRUE(fonts->LoadFontOrGroup(g1, false));
  fonts->ApplyFontsToSynth();
  EngineOwner owner(engine);
  owner.Start(0);
  engine.Owner.store(&owner);

  std::atomic<bool> done{false};
  std::atomic<long> lookups{0};
  std::thread midi([&] {
    const int presets[][2] = {{0, 0}, {0, 1}, {5, 1}, {128, 3}, {9, 9}};
    while (!done.load()) {
      for (auto [bank, program] : presets) {
        OnEngine(engine, [&] { LoadPresetSamples(*fonts, bank, program); });
        int key = engine.Mods.ResolvePreset(bank, program);
        int f = fonts->FontForPresetKey(key);
        EXPECT_TRUE(f == -1 || f == kFontDisabled || (f >= 0 && f < 2)) << f;
        (void)engine.Mods.IsPresetDisabled(bank, program);
        (void)engine.Mods.GetModVolume(bank, program);
        lookups.fetch_add(1);
      }
    }
  });
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(fonts->LoadFontOrGroup(i % 2 ? g1 : g2, false));
    fonts->ApplyFontsToSynth();
  }
  while (lookups.load() < 1000) std::this_thread::yield();
  done = true;
  midi.join();
  engine.Owner.store(nullptr);
  owner.Stop();

  // In the synthesizer's own order of calls, no font is loaded from after it was freed.
  std::map<std::string, bool> freed;
  for (const std::string& call : synth.Calls()) {
    std::istringstream s(call);
    std::string op, handle;
    s >> op >> handle;
    if (op == "FontFree") freed[handle] = true;
    if (op == "FontLoad") {
      EXPECT_FALSE(freed[handle]) << call;
    }
  }
}

// Program changes from the MIDI side while the window thread hands new fonts to the synthesizer
// (which re-sends the programs of channels whose bank a disabled preset changes): the channel
// must end on the last program asked for, not on one the font hand-over read before it.
TEST_F(FontsConcurrencyTest, ProgramChangeRacingAFontLoadEndsOnTheLastProgram) {
  MakeFont("B.sf2", {{Key(0, 0), "B0"}, {Key(5, 1), "B5"}, {Key(5, 2), "B52"}});
  std::string on = Write("on.sfg", "[SFG]\r\n[SoundFont]\r\nfilename=B.sf2\r\n");
  std::string off = Write("off.sfg",
                          "[SFG]\r\n[SoundFont]\r\nfilename=B.sf2\r\n"
                          "[PRESET 005:001]\r\nDisabled=1\r\n"
                          "[PRESET 005:002]\r\nDisabled=1\r\n");
  ASSERT_TRUE(fonts->LoadFontOrGroup(on, false));
  fonts->ApplyFontsToSynth();
  MidiInputCallback(engine, kMimData, 0, 0xB0u | 5u << 16, nullptr);  // bank 5
  EngineOwner owner(engine);
  owner.Start(0);
  engine.Owner.store(&owner);

  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    ASSERT_TRUE(fonts->LoadFontOrGroup(round % 2 ? on : off, false));
    synth.Clear();
    const std::uint32_t program = 1 + (rng() & 1);
    const unsigned spin = rng() % 3000;
    std::atomic<bool> ready{false};
    std::thread midi([&] {
      ready = true;
      for (unsigned i = 0; i < spin; ++i) asm volatile("" ::: "memory");  // a short wait
      OnEngine(engine,
               [&] { MidiInputCallback(engine, kMimData, 0, 0xC0u | program << 8, nullptr); });
    });
    while (!ready.load()) {
    }
    fonts->ApplyFontsToSynth();
    midi.join();
    int last = -1;
    for (const RecordedEvent& ev : synth.TakeEvents())
      if (ev.channel == 0 && ev.event == kEventProgram) last = static_cast<int>(ev.param);
    int now = -1;
    OnEngine(engine, [&] { now = engine.ProgramNumber[0]; });
    ASSERT_EQ(last, now) << "round " << round;
  }
  engine.Owner.store(nullptr);
  owner.Stop();
}

}  // namespace
}  // namespace tavik::test
