/*
 * Checks the tool that renders a MIDI file to a WAV file, from its command line to the bytes on
 * disk. ParseRenderOptions fills RenderOptions, RunRender does the work from them, and RenderMain
 * joins both behind the exit status and the two output streams. The fixture writes small MIDI
 * files by hand and renders them through a recording synthesizer that makes no sound, so timing is
 * judged by how many frames were pulled before each event arrived. Every test has its own
 * temporary folder, which lets one count the files left behind.
 */
#include "app/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/recording_synth.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;

TEST(RenderOptions, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string font, ini;
    int rate;
  };
  // Options may stand between the two file names, and a value may follow as its own argument or
  // after "=". An empty string or a rate of 0 means the option was not given. A rate of 100 is a
  // number but still refused, as are a missing value, an unknown option and a third file name.
  const Case cases[] = {
      {{"a.mid", "b.wav"}, true, "", "", 0},
      {{"a.mid", "--font", "f.sf2", "b.wav", "--rate=48000", "--ini=x.ini"},
       true,
       "f.sf2",
       "x.ini",
       48000},
      {{"a.mid"}, false, "", "", 0},
      {{"a.mid", "b.wav", "c.wav"}, false, "", "", 0},
      {{"a.mid", "b.wav", "--rate", "fast"}, false, "", "", 0},
      {{"a.mid", "b.wav", "--rate", "100"}, false, "", "", 0},
      {{"a.mid", "b.wav", "--font"}, false, "", "", 0},
      {{"a.mid", "b.wav", "--loud"}, false, "", "", 0},
  };
  for (const Case& c : cases) {
    RenderOptions o;
    std::string error;
    EXPECT_EQ(ParseRenderOptions(c.args, o, error), c.ok) << c.args.back();
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o.input, "a.mid");
    EXPECT_EQ(o.output, "b.wav");
    EXPECT_EQ(o.font, c.font);
    EXPECT_EQ(o.ini, c.ini);
    EXPECT_EQ(o.rate, c.rate);
  }
}

TEST(RenderOptions, LoadingTypeIsZeroOneOrTwo) {
  for (const char* v : {"0", "1", "2"}) {
    RenderOptions o;
    std::string error;
    EXPECT_TRUE(ParseRenderOptions({"a.mid", "b.wav", "--loading-type", v}, o, error)) << v;
    EXPECT_EQ(o.loadingType, v[0] - '0');
  }
  RenderOptions unset;
  std::string error;
  ASSERT_TRUE(ParseRenderOptions({"a.mid", "b.wav"}, unset, error));
  EXPECT_EQ(unset.loadingType, -1);  // the setting decides
  // The value must match exactly: "01" is refused although it would read as 1, and an empty value
  // is an error, not the same as leaving the option out.
  for (const char* v : {"3", "-1", "x", "", "01"}) {
    RenderOptions o;
    EXPECT_FALSE(
        ParseRenderOptions({"a.mid", "b.wav", std::string("--loading-type=") + v}, o, error))
        << v;
    EXPECT_NE(error.find("--loading-type"), std::string::npos) << error;
  }
  // The tool: a clear message and status 2, as for every bad command line.
  RecordingSynth synth;
  std::ostringstream out, err;
  EXPECT_EQ(RenderMain({"a.mid", "b.wav", "--loading-type", "7"}, synth, out, err, false), 2);
  EXPECT_NE(err.str().find("--loading-type must be 0, 1 or 2, not \"7\""), std::string::npos)
      << err.str();
}

// Counts the frames pulled, and notes at which frame each event arrived.
class TimedSynth : public RecordingSynth {
 public:
  struct Timed {
    std::uint64_t frame;
    RecordedEvent ev;
  };
  std::vector<Timed> timed;
  std::uint64_t frames = 0;
  void StreamEvent(SynthHandle stream, int channel, std::uint32_t event,
                   std::uint32_t param) override {
    RecordingSynth::StreamEvent(stream, channel, event, param);
    // The stamp is the number of frames pulled so far, so it is the position of the first frame
    // the event can affect. This holds only because frames grows in ChannelGetData alone.
    timed.push_back({frames, {channel, event, param}});
  }
  int ChannelGetData(SynthHandle stream, void* buffer, std::uint32_t bytes) override {
    frames += bytes / 4;  // 16-bit stereo
    return RecordingSynth::ChannelGetData(stream, buffer, bytes);
  }
};

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path();
    // The rate is fixed here because the tests expect exact frame numbers, which all assume 44100
    // frames a second.
    std::ofstream(dir / "settings.ini") << "[KVS]\r\nSampleRate=44100\r\n";
    std::ofstream(dir / "font.sf2") << "stand-in";
    RecordingSynth::FakeFont font;
    font.presets[0] = "Piano";
    synth.AddFont((dir / "font.sf2").string(), font);
  }
  // A format-0 file, 480 ticks per beat at 120 bpm: note 60 on at 1.0 s, off at 1.5 s.
  void WriteMidi(const fs::path& p) {
    // Deltas carry seven bits a byte: 0x87 0x40 is 7 * 128 + 64 = 960 ticks, and 0x83 0x60 is 3 *
    // 128 + 96 = 480. No tempo event is written, so the MIDI default of 120 bpm applies and 960
    // ticks are two beats, or 1.0 s.
    const std::vector<std::uint8_t> track = {0x87, 0x40, 0x90, 60,  100,  // delta 960
                                             0x83, 0x60, 0x80, 60,  0,    // delta 480
                                             0x00, 0xFF, 0x2F, 0x00};
    // The track length is written into the last of its four bytes only, so a track must stay below
    // 256 bytes. The division 0x01E0 is 480.
    std::vector<std::uint8_t> f = {
        'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
    f.insert(f.end(), track.begin(), track.end());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
  }
  RenderOptions Options() {
    RenderOptions o;
    o.input = (dir / "in.mid").string();
    o.output = (dir / "out.wav").string();
    o.ini = (dir / "settings.ini").string();
    o.font = (dir / "font.sf2").string();
    return o;
  }
  test::TempDir tmp;  // unique per run, removed with its files
  fs::path dir;
  TimedSynth synth;
};

TEST_F(Render, EventsAndTicksAtTheirSamplePositions) {
  WriteMidi(dir / "in.mid");
  std::ostringstream out, err;
  RenderSummary sum;
  ASSERT_EQ(RunRender(Options(), synth, out, err, nullptr, &sum), 0) << err.str();
  std::vector<std::uint64_t> noteFrames;
  for (const auto& t : synth.timed)
    if (t.ev.event == kEventNote && t.ev.channel == 0) noteFrames.push_back(t.frame);
  ASSERT_EQ(noteFrames.size(), 2u);
  // 1.0 s and 1.5 s at 44100 Hz. Events must land on the exact frame, not on the edge of whatever
  // block was being rendered.
  EXPECT_EQ(noteFrames[0], 44100u);
  EXPECT_EQ(noteFrames[1], 66150u);
  // Silence after the end: half a second of tail, then the file ends.
  EXPECT_EQ(sum.frames, 66150u + 22050u);
  // A 44-byte WAV header, then four bytes for each 16-bit stereo frame: 44 + 88200 * 4 = 352844.
  EXPECT_EQ(fs::file_size(dir / "out.wav"), 44u + sum.frames * 4);
  EXPECT_EQ(sum.peak, 0.0);
}

// Strategy 2 loads every instrument with the font, 1 what program changes pick, 0 nothing until a
// note plays it (the recording synthesizer plays nothing, so nothing at all here). The tool
// reports the bytes on the error stream and leaves the summary line as it was.
TEST_F(Render, LoadingTypeDecidesTheLoadedSamples) {
  RecordingSynth::FakeFont font;  // 1000 bytes a preset
  font.presets = {{0, "Piano"}, {16, "Organ"}, {24, "Guitar"}, {128 * 256, "Kit"}};
  std::ofstream(dir / "gm.sf2") << "stand-in";
  synth.AddFont((dir / "gm.sf2").string(), font);
  // Program 16 on channel 1 at the start, then a note on it.
  const std::vector<std::uint8_t> track = {0x00, 0xC0, 16, 0x00, 0x90, 60,   100,  0x83,
                                           0x60, 0x80, 60, 0,    0x00, 0xFF, 0x2F, 0x00};
  std::vector<std::uint8_t> f = {
      'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
      1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
  f.insert(f.end(), track.begin(), track.end());
  std::ofstream(dir / "in.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), f.size());

  // Indexed by loading type. Type 1 loads just the Organ that program 16 picks, 1,000 bytes; type
  // 2 loads all four presets, 4,000 bytes.
  const std::string bytes[] = {"0", "1,000", "4,000"};
  for (int type = 0; type < 3; ++type) {
    std::ostringstream out, err;
    const std::vector<std::string> args = {(dir / "in.mid").string(),
                                           (dir / "out.wav").string(),
                                           "--ini",
                                           (dir / "settings.ini").string(),
                                           "--font",
                                           (dir / "gm.sf2").string(),
                                           "--loading-type",
                                           std::to_string(type)};
    ASSERT_EQ(RenderMain(args, synth, out, err, false), 0) << err.str();
    EXPECT_EQ(err.str(), "Loaded samples: " + bytes[type] + " bytes\n") << type;
    // The note ends after 480 ticks, 0.5 s, and the half second of tail makes it 1.0 s. Searching
    // backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(out.str().rfind((dir / "out.wav").string() + ": 1.0 s, 44100 Hz 16-bit, 1 notes,", 0),
              0u)
        << out.str();
    const std::string summary = out.str();
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1) << summary;
  }
}

TEST_F(Render, BadInputLeavesNoOutput) {
  std::ostringstream out, err;
  RenderOptions o = Options();
  EXPECT_EQ(RunRender(o, synth, out, err, nullptr), 1);  // no input file
  EXPECT_NE(err.str().find("in.mid"), std::string::npos) << err.str();
  std::ofstream(dir / "in.mid") << "not a midi file at all";
  EXPECT_EQ(RunRender(o, synth, out, err, nullptr), 1);
  WriteMidi(dir / "in.mid");
  o.font = (dir / "missing.sf2").string();
  // Cleared so that the name looked for next can only come from this run.
  err.str("");
  EXPECT_EQ(RunRender(o, synth, out, err, nullptr), 1);
  EXPECT_NE(err.str().find("missing.sf2"), std::string::npos) << err.str();
  // Restores the good font, so that the output folder is the only thing wrong.
  o = Options();
  o.output = (dir / "no-such-folder" / "out.wav").string();
  EXPECT_EQ(RunRender(o, synth, out, err, nullptr), 1);
  // The three are settings.ini, font.sf2 and in.mid. Counting entries also catches a partial file
  // under another name, or the absent output folder having been created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);  // only the inputs
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

}  // namespace
}  // namespace tavik
