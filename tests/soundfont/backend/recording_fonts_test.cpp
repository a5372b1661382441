// Real soundfonts opened by the recording synthesizer (what tavik-trace --font uses): the
// group's fonts, choices and disabled presets show in the traced events.
#include "soundfont/backend/recording_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/recording_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"
#include "engine/engine.h"
#include "soundfont/console_ui.h"
#include "soundfont/fonts.h"

namespace tavik::test {
namespace {

// Registers a group of one absent and one real font with the recording synthesizer, then loads the
// same group through SoundFonts on that synthesizer. The engine plays into the same recorder, so a
// bank select sent afterwards shows in its events which preset the group's settings allow.
TEST(RecordingFontsTest, GroupOfRealFontsTracesChoicesAndDisabledPresets) {
  TempDir dir;
  ASSERT_TRUE(Sf2Writer::Standard().Write(dir / "tiny.sf2"));  // 0:0, 0:16, 8:0, 128:0
  // The absent font is listed first: it must be reported in `problems` without failing the call,
  // and tiny.sf2 then takes position 0 in the font list.
  WriteBytes(dir / "g.sfg",
             "[SFG]\r\n[SoundFont]\r\nfilename=missing.sf2\r\n[SoundFont]\r\n"
             "filename=tiny.sf2\r\n[PRESET 008:000]\r\nDisabled=1\r\n");
  RecordingSynth synth;
  std::vector<std::string> problems;
  ASSERT_TRUE(AddRealFontsToRecorder(synth, dir / "g.sfg", &problems));
  EXPECT_EQ(problems, std::vector<std::string>{"missing.sf2: not found"});

  Engine engine;
  engine.synth = &synth;
  engine.LastChannel = 15;
  engine.LoadingType = 1;
  engine.SynthStream = synth.StreamCreate(16, 0, 44100);
  std::FILE* sink = std::tmpfile();
  ConsoleFontUi ui(sink);
  SoundFonts fonts(engine, &ui);
  fonts.unmuteDelayMs = 0;
  ASSERT_TRUE(fonts.LoadSoundFont(dir / "g.sfg"));
  ASSERT_EQ(fonts.FontCount(), 1);
  EXPECT_EQ(fonts.FontList()[0].PresetNames[8][0], "Sine Variation");
  synth.Clear();
  // Status 0xB0, controller 0 and value 8 pack into 0x0800B0. Channel 0 is on program 0, so this
  // asks for the disabled 8:0.
  MidiInputCallback(engine, kMimData, 0, 0xB0u | (0 << 8) | (8 << 16), nullptr);  // bank 8
  auto events = synth.TakeEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], (RecordedEvent{0, kEventBank, 0}));  // disabled: bank 0 instead
  EXPECT_EQ(engine.EffectiveBank[0], 0);
  bool loaded = false;
  // Searching backwards from position 0 can match only at the start of the call's text.
  for (const auto& c : synth.Calls()) loaded = loaded || c.rfind("FontLoad", 0) == 0;
  EXPECT_TRUE(loaded);
  std::fclose(sink);
}

}  // namespace
}  // namespace tavik::test
