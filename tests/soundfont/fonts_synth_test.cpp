// The hand-over of the fonts to the stream and the loading strategies, against the recording
// synthesizer's fake fonts.
#include <algorithm>

#include "soundfont/font_fixture.h"

namespace tavik::test {
namespace {

using FontsSynthTest = FontFixture;

// A call that was not recorded gives calls.size(), so a caller must check the index against the
// size before comparing two of them.
std::size_t IndexOf(const std::vector<std::string>& calls, const std::string& c) {
  return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), c) - calls.begin());
}

TEST_F(FontsSynthTest, NewListReachesTheStreamBeforeOldFontsAreFreed) {
  std::string a = MakeFont("A.sf2", {{Key(0, 0), "A"}});
  std::string b = MakeFont("B.sf2", {{Key(0, 0), "B"}});
  ASSERT_TRUE(fonts->LoadSoundFont(a));
  // The handle is copied now because the next load replaces the list, and the test needs it later
  // to name the font that is freed.
  const SynthHandle ha = fonts->FontList()[0].FontHandle;
  // From here on the record holds just the calls caused by loading B, so a FontFree found in it
  // belongs to the hand-over under test.
  synth.Clear();
  ASSERT_TRUE(fonts->LoadFontOrGroup(b, false));
  EXPECT_TRUE(CallsStarting("FontFree").empty());  // the stream still plays from A
  const SynthHandle hb = fonts->FontList()[0].FontHandle;
  fonts->ApplyFontsToSynth();
  auto calls = synth.Calls();
  // The number before the colon is the count of entries. Each entry reads font/program/bank, and
  // -1 as the program with bank 0 stands for the whole font.
  std::size_t set = IndexOf(calls, "StreamSetFonts 1: " + std::to_string(hb) + "/-1/0");
  std::size_t freed = IndexOf(calls, "FontFree " + std::to_string(ha));
  ASSERT_LT(set, calls.size());
  ASSERT_LT(freed, calls.size());
  // The two checks above have shown that both calls happened; without them a missing free would
  // get the index calls.size() and pass this comparison.
  EXPECT_LT(set, freed);

  // Without a stream nothing plays from the old fonts: they go at once.
  engine.SynthStream = 0;
  synth.Clear();
  ASSERT_TRUE(fonts->LoadFontOrGroup(a, false));
  // The free of B is recorded by the load itself: no ApplyFontsToSynth call comes between Clear
  // and this line.
  EXPECT_EQ(CallsStarting("FontFree"), std::vector<std::string>{"FontFree " + std::to_string(hb)});
}

TEST_F(FontsSynthTest, PerPresetEntriesOnlyWhereTheChoiceDiffers) {
  // Both fonts supply 0:0 and 1:5, where the automatic choice is A as the first font of the list.
  // Only B has 3:7, and only A has bank 130.
  MakeFont("A.sf2", {{Key(0, 0), "A piano"}, {Key(1, 5), "A 1:5"}, {Key(130, 0), "High bank"}});
  MakeFont("B.sf2", {{Key(0, 0), "B piano"}, {Key(1, 5), "B 1:5"}, {Key(3, 7), "B 3:7"}});
  std::string g =
      Write("g.sfg",
            "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\n[SoundFont]\r\nfilename=B.sf2\r\n"
            "[PRESET 000:000]\r\nIndex=0\r\n"  // agrees with the automatic choice
            "[PRESET 001:005]\r\nIndex=1\r\n"  // B instead of A
            "[PRESET 003:007]\r\nDisabled=1\r\n"
            "[PRESET 002:009]\r\nIndex=1\r\n"    // nobody supplies 2:9
            "[PRESET 000:050]\r\nIndex=7\r\n");  // names no font of the group
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  EXPECT_EQ(engine.Mods.PresetCount(), 3);  // 0:0, 1:5, 3:7; bank 130 has no place
  EXPECT_EQ(fonts->FontForPresetKey(Key(130, 0)), -1);
  EXPECT_EQ(fonts->FontForPresetKey(Key(3, 7)), kFontDisabled);
  // Index=7 lies beyond the two fonts of the group, so it is read as 0, which means that no font
  // was chosen.
  EXPECT_EQ(engine.Mods.GetModIndex(0, 50), 0);
  synth.Clear();
  fonts->ApplyFontsToSynth();
  // A has handle 2 and B has handle 3. The entry 3/5/1, program 5 of bank 1 from B, comes ahead of
  // the whole fonts so that it wins over A's 1:5. The choice for 0:0 adds no entry because A would
  // be used anyway, and the disabled 3:7 adds none either.
  EXPECT_EQ(CallsStarting("StreamSetFonts"),
            std::vector<std::string>{"StreamSetFonts 3: 3/5/1 2/-1/0 3/-1/0"});
  EXPECT_EQ(engine.Mods.GetModIndex(2, 9), 0);  // the choice for an unsupplied preset is forgotten
}

TEST_F(FontsSynthTest, DisablingAndEnablingAPresetReselectsChannels) {
  MakeFont("A.sf2", {{Key(0, 7), "A 0:7"}, {Key(3, 7), "A 3:7"}});
  std::string g = Write("g.sfg",
                        "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\n"
                        "[PRESET 003:007]\r\nDisabled=1\r\n");
  // With strategy 1 samples are loaded when a program is selected, so each reselected channel also
  // shows up as a FontLoad call.
  engine.LoadingType = 1;
  for (int ch : {2, 5}) {
    engine.BankSelect[ch] = engine.EffectiveBank[ch] = 3;
    engine.ProgramNumber[ch] = 7;
  }
  engine.ProgramNumber[5] = 8;  // 3:8 is not disabled: channel 5 keeps bank 3
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  synth.Clear();
  fonts->ApplyFontsToSynth();
  // 3:7 is disabled, so channel 2 falls back to bank 0, where A supplies program 7.
  EXPECT_EQ(engine.EffectiveBank[2], 0);
  EXPECT_EQ(engine.EffectiveBank[5], 3);
  auto events = synth.TakeEvents();
  ASSERT_GE(events.size(), 2u);
  // The bank has to be sent before the program, since a MIDI bank select takes effect with the
  // program change that follows it.
  EXPECT_EQ(events[0], (RecordedEvent{2, kEventBank, 0}));
  EXPECT_EQ(events[1], (RecordedEvent{2, kEventProgram, 7}));
  // Channel 5 must get no event at all, because a needless program change could disturb what it
  // plays.
  for (const auto& e : events) EXPECT_EQ(e.channel, 2);
  // FontLoad lists handle, program and bank, so this is 0:7 from A.
  EXPECT_EQ(CallsStarting("FontLoad"), std::vector<std::string>{"FontLoad 2 7 0"});

  // Stored choices are one above the file's Index, so 1 is the first font, A. Writing it replaces
  // the disabled mark.
  engine.Mods.SetModIndex(3, 7, 1);  // a font chosen again
  synth.Clear();
  fonts->ApplyFontsToSynth();
  // EffectiveBank was lowered to 0 above, so the way back to 3 depends on the channel still
  // knowing the bank it was asked for.
  EXPECT_EQ(engine.EffectiveBank[2], 3);
  events = synth.TakeEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], (RecordedEvent{2, kEventBank, 3}));
  EXPECT_EQ(CallsStarting("FontLoad"), std::vector<std::string>{"FontLoad 2 7 3"});
}

TEST_F(FontsSynthTest, LoadPresetSamplesFollowsFallbacksAndChoices) {
  MakeFont("A.sf2", {{Key(0, 30), "A 0:30"}, {Key(128, 0), "Kit"}, {Key(4, 1), "A 4:1"}});
  MakeFont("B.sf2", {{Key(0, 30), "B 0:30"}, {Key(2, 2), "B 2:2"}});
  std::string g =
      Write("g.sfg",
            "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\n[SoundFont]\r\nfilename=B.sf2\r\n"
            "[PRESET 002:002]\r\nIndex=0\r\n"  // A, which lacks 2:2
            "[PRESET 004:001]\r\nDisabled=1\r\n");
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  struct Case {
    int bank, program, result;
    std::vector<std::string> loads;
  };
  // The table gives bank before program, while FontLoad gives program before bank: the missing kit
  // 128:25 ends as FontLoad 2 0 128. For 5:30 the fallback is 0:30, which both fonts have, and A
  // wins as the first.
  const Case cases[] = {
      {128, 25, 0, {"FontLoad 2 0 128"}},  // missing kit: the standard kit
      {5, 30, 0, {"FontLoad 2 30 0"}},     // missing bank: bank 0
      {4, 1, 0, {}},                       // disabled
      {9, 9, 0, {}},                       // nothing to resolve
      {2, 2, 41, {"FontLoad 2 2 2"}},      // the chosen font fails: its error code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bank) + ":" + std::to_string(c.program));
    synth.Clear();
    // The result is 0 for a loaded preset and also for a disabled or unresolved one, so only the
    // recorded calls tell these apart.
    EXPECT_EQ(LoadPresetSamples(*fonts, c.bank, c.program), c.result);
    EXPECT_EQ(CallsStarting("FontLoad"), c.loads);
  }
}

TEST_F(FontsSynthTest, LoadedBytesUnderEachStrategy) {
  // Four presets of 1000 bytes each, so the loaded bytes divided by 1000 give the number of
  // presets loaded.
  std::string a = MakeFont(
      "A.sf2", {{Key(0, 0), "P0"}, {Key(0, 1), "P1"}, {Key(0, 2), "P2"}, {Key(128, 0), "Kit"}},
      1000);
  // The drum mark makes program changes on channel index 9 look in bank 128.
  engine.DrumChannel[9] = true;
  struct Case {
    int type;
    std::uint64_t afterLoad, afterPrograms;
  };
  // Strategy 0 loads nothing ahead, strategy 1 loads on program changes and strategy 2 loads all
  // 4000 bytes at once. Under strategy 1 the three messages below bring in P1, P2 and the kit,
  // 3000 bytes; P0 is never asked for.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 3000}, Case{2, 4000, 4000}}) {
    SCOPED_TRACE("LoadingType " + std::to_string(c.type));
    engine.LoadingType = c.type;
    ASSERT_TRUE(fonts->LoadSoundFont(a));
    EXPECT_FALSE(engine.SinglePlay);
    EXPECT_EQ(fonts->LoadedSampleBytes(), c.afterLoad);
    // A short message is packed with the status in the low byte and the first data byte above it:
    // 0xC0 | (1 << 8) is 0x01C0.
    MidiInputCallback(engine, kMimData, 0, 0xC0 | (1 << 8), nullptr);   // ch 1: program 1
    MidiInputCallback(engine, kMimData, 0, 0xC0 | (2 << 8), nullptr);   // ch 1: program 2
    MidiInputCallback(engine, kMimData, 0, 0xC9 | (25 << 8), nullptr);  // drums: kit 25 -> 0
    EXPECT_EQ(fonts->LoadedSampleBytes(), c.afterPrograms);
    // Freeing the fonts drops their samples, so the next strategy starts its count from none.
    fonts->FreeFonts();
  }
}

class StopAfter : public LoadProgress {
 public:
  // The walk reports through Advance and asks StopRequested, which compares the last reported
  // count with n, so n = 2 stops it once two presets are done.
  explicit StopAfter(int n) : n_(n) {}
  void Advance(int done, int total) override {
    done_ = done;
    total_ = total;
  }
  bool StopRequested() override { return done_ >= n_; }
  int done_ = 0, total_ = 0, n_;
};

TEST_F(FontsSynthTest, StoppingTheWalkKeepsWhatWasLoaded) {
  std::string a = MakeFont(
      "A.sf2", {{Key(0, 0), "P0"}, {Key(0, 1), "P1"}, {Key(1, 0), "P2"}, {Key(128, 0), "Kit"}},
      500);
  ASSERT_TRUE(fonts->LoadFontOrGroup(a, false));
  StopAfter stop(2);
  LoadAllResult r = LoadAllPresets(*fonts, &stop, 0);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.loaded, 2);
  EXPECT_EQ(stop.total_, 4);
  EXPECT_EQ(fonts->LoadedSampleBytes(), 1000u);

  StopAfter never(100);
  // The second walk goes over all four presets and counts the two that were loaded before. The
  // bytes rise to 4 * 500 = 2000 and not to 3000, so loading a preset again adds nothing.
  r = LoadAllPresets(*fonts, &never, 0);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.loaded, 4);
  EXPECT_EQ(fonts->LoadedSampleBytes(), 2000u);
}

class RecordingUi : public TestUi {
 public:
  std::vector<std::string> seen;
  void SinglePlayChanged(bool on) override { seen.push_back(on ? "mute" : "unmute"); }
  void FontsLoaded() override { seen.push_back("loaded"); }
  // The walk runs inside this call, so its entry falls between the mute and the hand-over exactly
  // where the loader waits for it.
  LoadAllResult RunLoading(SoundFonts& f, int count) override {
    seen.push_back("run " + std::to_string(count));
    return LoadAllPresets(f, nullptr, 0);
  }
};

// Strategy 2 loads the samples before the new font replaces the old one (so that a font memory
// cannot hold leaves the old one playing), then hands it over and unmutes.
TEST_F(FontsSynthTest, LoadSoundFontMutesLoadsHandsOverAndUnmutes) {
  RecordingUi rui;
  fonts->set_ui(&rui);
  engine.LoadingType = 2;
  std::string a = MakeFont("A.sf2", {{Key(0, 0), "P0"}, {Key(0, 1), "P1"}});
  ASSERT_TRUE(fonts->LoadSoundFont(a));
  EXPECT_EQ(rui.seen, (std::vector<std::string>{"mute", "run 2", "loaded", "unmute"}));
  EXPECT_EQ(fonts->LoadedSampleBytes(), 2000u);
  rui.seen.clear();
  // The load fails before there is anything to run or hand over, yet the mute has already happened
  // and must be undone.
  EXPECT_FALSE(fonts->LoadSoundFont(dir / "missing.sfg"));
  EXPECT_EQ(rui.seen, (std::vector<std::string>{"mute", "unmute"}));
  EXPECT_FALSE(engine.SinglePlay);
  // rui ends with this test while fonts lives on in the fixture, so the pointer to it has to go
  // first.
  fonts->set_ui(&ui);
}

// A font memory cannot hold, and a load stopped because the program ends, leave the fonts in
// force as they were, with every strategy; only the lack of memory is worth a warning.
TEST_F(FontsSynthTest, RefusedOrStoppedLoadKeepsTheOldFont) {
  struct Refusing : RecordingSynth {
    int code = 0;
    // Both ways of loading refuse while code is not 0, so the refusal does not depend on which one
    // the strategy in force uses.
    int FontLoadAll(SynthHandle f, LoadWatch* w) override {
      return code ? code : RecordingSynth::FontLoadAll(f, w);
    }
    int FontPrepare(SynthHandle f, LoadWatch* w) override {
      return code ? code : RecordingSynth::FontPrepare(f, w);
    }
  } refusing;
  // The fixture's fonts must go while engine.synth still names the synthesizer that their handles
  // came from.
  fonts.reset();
  engine.synth = &refusing;
  engine.SynthStream = refusing.StreamCreate(16, 0, 44100);
  fonts = std::make_unique<SoundFonts>(engine, &ui);
  fonts->unmuteDelayMs = 0;
  const std::string a = dir / "A.sf2", b = dir / "B.sf2";
  // The files are empty; what the fonts contain is registered with the synthesizer by AddFont.
  WriteBytes(a, "");
  WriteBytes(b, "");
  refusing.AddFont(a, {{{Key(0, 0), "A"}}});
  refusing.AddFont(b, {{{Key(0, 0), "B"}}});
  for (int type : {0, 2}) {
    for (bool memory : {true, false}) {
      SCOPED_TRACE(std::string(memory ? "memory" : "stop") + ", type " + std::to_string(type));
      engine.LoadingType = type;
      ASSERT_TRUE(fonts->LoadSoundFont(a));
      const SynthHandle ha = fonts->FontList()[0].FontHandle;
      ui.warnings.clear();
      refusing.Clear();
      // Exactly one cause is active in each round: either the synthesizer reports a lack of memory
      // or the stop flag is set.
      refusing.code = memory ? kSynthErrorMemory : 0;
      fonts->StopLoading(!memory);
      EXPECT_FALSE(fonts->LoadSoundFont(b));
      // Both causes are taken back at once, because the next round has to load A without trouble
      // before it can refuse B.
      fonts->StopLoading(false);
      refusing.code = 0;
      ASSERT_EQ(fonts->FontCount(), 1);
      EXPECT_EQ(fonts->FontList()[0].FontHandle, ha);
      EXPECT_EQ(fonts->CurrentFontFile, a);
      EXPECT_FALSE(engine.SinglePlay);
      if (memory)
        EXPECT_EQ(ui.warnings, std::vector<std::string>{std::string(kWarnFontNoMemory) + b});
      else
        EXPECT_TRUE(ui.warnings.empty());
      // B was opened, never handed over, and freed.
      const std::vector<std::string> calls = refusing.Calls();
      EXPECT_EQ(
          std::count_if(calls.begin(), calls.end(),
                        [](const std::string& c) { return c.rfind("StreamSetFonts", 0) == 0; }),
          0);
      EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                              [](const std::string& c) { return c.rfind("FontFree", 0) == 0; }),
                1);
      fonts->FreeFonts();
    }
  }
  fonts.reset();  // before the synthesizer it speaks to
}

}  // namespace
}  // namespace tavik::test
