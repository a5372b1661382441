// Loading strategies with real soundfonts through the FluidSynth layer: the loaded sample bytes
// after a load with strategies 0, 1 and 2 and after program changes, a stopped load of every
// sample, and a group whose font choice decides which font's samples are loaded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "audio/backend/fluid_synth.h"
#include "common/fixtures.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"
#include "engine/engine.h"
#include "soundfont/fonts.h"
#include "soundfont/loading.h"

namespace tavik::test {
namespace {

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class RealFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kTimGM)) TAVIK_MISSING_FIXTURE(kTimGM << " is not installed");
    engine.synth = &synth;
    engine.LastChannel = 15;
    engine.SynthStream = synth.StreamCreate(16, kStreamDecode | kStreamFloat, 44100);
    ASSERT_NE(engine.SynthStream, 0u);
    engine.DrumChannel[9] = true;
    fonts = std::make_unique<SoundFonts>(engine);
    fonts->unmuteDelayMs = 0;
    fonts->Cache().startDelayMs = 0;
  }
  void TearDown() override {
    fonts.reset();
    if (engine.SynthStream) synth.StreamFree(engine.SynthStream);
  }
  void Program(int ch, int program) {
    MidiInputCallback(engine, kMimData, 0, 0xC0u | ch | (program << 8), nullptr);
  }
  std::uint64_t FontBytes(int position) {
    FontInfo info;
    EXPECT_TRUE(synth.FontGetInfo(fonts->FontHandleAt(position), &info));
    return info.loadedBytes;
  }

  FluidSynthLayer synth;
  Engine engine;
  std::unique_ptr<SoundFonts> fonts;
};

TEST_F(RealFontTest, LoadedBytesAfterLoadAndProgramChangesPerStrategy) {
  std::uint64_t afterLoad[3], afterPrograms[3];
  for (int type = 0; type < 3; ++type) {
    SCOPED_TRACE("LoadingType " + std::to_string(type));
    engine.LoadingType = type;
    ASSERT_TRUE(fonts->LoadSoundFont(kTimGM));
    afterLoad[type] = fonts->LoadedSampleBytes();
    // Two channels try instruments of their own, then go back to the piano.
    Program(0, 40 + type);
    Program(1, 56 + type);
    Program(0, 0);
    Program(1, 0);
    // Strategy 1 asks for the samples without waiting: the synthesizer's thread loads them.
    for (int i = 0; i < 1000 && type == 1 && fonts->LoadedSampleBytes() == afterLoad[type]; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    afterPrograms[type] = fonts->LoadedSampleBytes();
    fonts->FreeFonts();
  }
  // Strategies 0 and 1 load nothing ahead: only what the channels select (the piano).
  EXPECT_GT(afterLoad[0], 0u);
  EXPECT_EQ(afterLoad[1], afterLoad[0]);
  // Strategy 0: samples of instruments no channel plays any more are not kept.
  EXPECT_EQ(afterPrograms[0], afterLoad[0]);
  // Strategy 1: every instrument a channel selected stays loaded.
  EXPECT_GT(afterPrograms[1], afterLoad[1]);
  // Strategy 2: every preset at once, well beyond what strategy 1 loaded.
  EXPECT_GT(afterLoad[2], afterPrograms[1]);
  EXPECT_EQ(afterPrograms[2], afterLoad[2]);
}

class StopAt : public LoadProgress {
 public:
  explicit StopAt(int presets) : presets_(presets) {}
  void Advance(int done, int) override { done_ = done; }
  bool StopRequested() override { return done_ >= presets_; }

 private:
  int presets_, done_ = 0;
};

// Strategy 2's load goes font by font, each whole: a stop during a font's load leaves that font
// as it was (loading as notes need), the fonts loaded before stay whole; a later load loads the
// rest.
TEST_F(RealFontTest, StoppedLoadKeepsTheFontsLoadedBefore) {
  TempDir dir;
  ASSERT_TRUE(Sf2Writer::Standard().Write(dir / "tiny.sf2"));
  std::filesystem::copy_file(kTimGM, dir / "TimGM6mb.sf2");
  WriteBytes(
      dir / "g.sfg",
      "[SFG]\r\n[SoundFont]\r\nfilename=tiny.sf2\r\n[SoundFont]\r\nfilename=TimGM6mb.sf2\r\n");
  engine.LoadingType = 0;
  ASSERT_TRUE(fonts->LoadSoundFont(dir / "g.sfg"));
  FontInfo tiny, tim;
  ASSERT_TRUE(synth.FontGetInfo(fonts->FontHandleAt(0), &tiny));
  ASSERT_TRUE(synth.FontGetInfo(fonts->FontHandleAt(1), &tim));
  ASSERT_LT(tim.loadedBytes, tim.sampleBytes);

  StopAt stop(static_cast<int>(tiny.presets));  // as TimGM6mb's load begins
  LoadAllResult r = LoadAllPresets(*fonts, &stop, 0);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(FontBytes(0), tiny.sampleBytes);
  EXPECT_EQ(FontBytes(1), tim.loadedBytes);
  Program(0, 40);  // still loads what a channel picks
  EXPECT_GT(FontBytes(1), tim.loadedBytes);

  r = LoadAllPresets(*fonts, nullptr, 0);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.loaded, LoadAllCount(*fonts));
  EXPECT_EQ(FontBytes(1), tim.sampleBytes);
}

TEST_F(RealFontTest, GroupChoiceDecidesWhichFontLoads) {
  TempDir dir;
  ASSERT_TRUE(Sf2Writer::Standard().Write(dir / "tiny.sf2"));
  std::filesystem::copy_file(kTimGM, dir / "TimGM6mb.sf2");
  // Program 0 of bank 0 comes from the tiny font, though TimGM6mb is listed first.
  WriteBytes(dir / "g.sfg",
             "[SFG]\r\n[SoundFont]\r\nfilename=TimGM6mb.sf2\r\n[SoundFont]\r\n"
             "filename=tiny.sf2\r\nvolume=50\r\n[PRESET 000:000]\r\nIndex=1\r\n");
  engine.LoadingType = 1;
  ASSERT_TRUE(fonts->LoadSoundFont(dir / "g.sfg"));
  ASSERT_EQ(fonts->FontCount(), 2);
  EXPECT_EQ(fonts->FontList()[1].PresetNames[0][0], "Sine Piano");
  // The melodic channels play program 0, which comes from the tiny font.
  const std::uint64_t tim = FontBytes(0), tiny = FontBytes(1);
  EXPECT_GT(tiny, 0u);
  Program(2, 0);
  EXPECT_EQ(FontBytes(0), tim);
  Program(3, 16);  // the tiny font has an organ too, but TimGM6mb comes first for it
  EXPECT_GT(FontBytes(0), tim);
  EXPECT_EQ(FontBytes(1), tiny);
}

}  // namespace
}  // namespace tavik::test
