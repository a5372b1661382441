// tavik-trace with real soundfonts (--font): a group's disabled presets, bank fallbacks,
// instrument settings and font choices show in the traced events, and loading problems are
// reported on the error stream, never in the trace.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/trace.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"
#include "soundfont/backend/recording_fonts.h"

namespace tavik::test {
namespace {

struct TraceRun {
  int status;
  std::string out, err;
};

TraceRun Trace(const std::vector<std::string>& args, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunTrace(args, in, out, err, &AddRealFontsToRecorder);
  return {status, out.str(), err.str()};
}

class TraceFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    // a.sf2: 0:0, 0:16, 8:0, 128:0. b.sf2: 0:0 and 0:24.
    ASSERT_TRUE(Sf2Writer::Standard().Write(dir / "a.sf2"));
    Sf2Writer b;
    b.samples.push_back({"sine", Sf2Writer::Sine(), 44100, 69});
    b.presets.push_back({"Other Piano", 0, 0, 0});
    b.presets.push_back({"Guitar", 0, 24, 0});
    ASSERT_TRUE(b.Write(dir / "b.sf2"));
  }
  TempDir dir;
};

// What a program or bank change sends on a channel: bank, program, then the preset's instrument
// settings (mix level, attack, decay, release, cutoff, resonance).
std::string PresetLines(int ch, int bank, int program, int mix = 100, int attack = 64) {
  const std::string c = std::to_string(ch) + " ";
  return c + "10 " + std::to_string(bank) + "\n" + c + "2 " + std::to_string(program) + "\n" + c +
         "65536 " + std::to_string(mix) + "\n" + c + "28 " + std::to_string(attack) + "\n" + c +
         "29 64\n" + c + "27 64\n" + c + "25 64\n" + c + "26 64\n";
}

TEST_F(TraceFonts, GroupSettingsShowInTheEvents) {
  // Section form: 8:0 switched off, 0:24 louder with a slower attack, 0:0 taken from b.sf2.
  const std::string sections =
      "[PRESET 008:000]\r\nDisabled=1\r\n"
      "[PRESET 000:024]\r\nVolume=120\r\nAttack=80\r\n"
      "[PRESET 000:000]\r\nIndex=1\r\n";
  WriteBytes(dir / "g.sfg",
             "[SFG]\r\n[SoundFont]\r\nfilename=a.sf2\r\nvolume=100\r\n\r\n"
             "[SoundFont]\r\nfilename=b.sf2\r\nvolume=100\r\n\r\n" +
                 sections);
  // A font that is gone: warned about on the error stream, the rest still loads.
  WriteBytes(dir / "m.sfg",
             "[SFG]\r\n[SoundFont]\r\nfilename=gone.sf2\r\n\r\n"
             "[SoundFont]\r\nfilename=a.sf2\r\n\r\n"
             "[SoundFont]\r\nfilename=b.sf2\r\n\r\n" +
                 sections);
  struct Case {
    const char* what;
    std::string font, input, out, err;
  };
  const Case cases[] = {
      {"disabled preset: bank 0 instead", dir / "g.sfg", "B0 00 08\n", PresetLines(0, 0, 0), ""},
      {"the same preset enabled", dir / "a.sf2", "B0 00 08\n", PresetLines(0, 8, 0), ""},
      {"instrument settings", dir / "g.sfg", "C2 18\n", PresetLines(2, 0, 24, 120, 80), ""},
      {"plain preset of a group", dir / "g.sfg", "C3 10\n", PresetLines(3, 0, 16), ""},
      {"missing bank: bank 0's preset and settings", dir / "g.sfg", "B1 00 05\nC1 18\n",
       PresetLines(1, 5, 0) + PresetLines(1, 5, 24, 120, 80), ""},
      {"no font has the preset: no mix level", dir / "g.sfg", "C4 05\n",
       "4 10 0\n4 2 5\n4 28 64\n4 29 64\n4 27 64\n4 25 64\n4 26 64\n", ""},
      {"missing font", dir / "m.sfg", "B0 00 08\nC2 18\n",
       PresetLines(0, 0, 0) + PresetLines(2, 0, 24, 120, 80),
       "tavik-trace: 사운드폰트 파일을 찾을 수 없습니다. gone.sf2\n"},
  };
  for (const Case& c : cases) {
    const TraceRun r = Trace({"--font", c.font}, c.input);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST_F(TraceFonts, LoadingEventsBelongToTheStartup) {
  const std::string input = "C0 10\n";
  const TraceRun plain = Trace({"--font", dir / "a.sf2"}, input);
  EXPECT_EQ(plain.out, PresetLines(0, 0, 16));
  const TraceRun startup = Trace({"--startup", "--font", dir / "a.sf2"}, input);
  const TraceRun noFont = Trace({"--startup"}, input);
  // The load mutes every channel (mix level 0) and restores it: only with --startup, before
  // the input's events.
  EXPECT_NE(startup.out.find("0 65536 0\n"), std::string::npos);
  EXPECT_EQ(noFont.out.find("0 65536 0\n"), std::string::npos);
  ASSERT_GT(startup.out.size(), plain.out.size());
  EXPECT_EQ(startup.out.substr(startup.out.size() - plain.out.size()), plain.out);
}

TEST_F(TraceFonts, UnreadableFontsAreErrors) {
  WriteBytes(dir / "bad.sf2", "not a soundfont");
  WriteBytes(dir / "none.sfg", "[SFG]\r\n[SoundFont]\r\nfilename=gone.sf2\r\n");
  for (const std::string& font : {dir / "bad.sf2", dir / "none.sfg", dir / "nowhere.sf2"}) {
    const TraceRun r = Trace({"--font", font}, "90 3C 64\n");
    EXPECT_EQ(r.status, 1) << font;
    EXPECT_EQ(r.out, "") << font;
    EXPECT_NE(r.err.find("tavik-trace: cannot load the soundfont " + font), std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace tavik::test
