/*
 * Runs the trace program in-process and compares the text it prints with exact expectations. Most
 * tests go through Trace, which hands arguments and input text to RunTrace over string streams and
 * collects exit status, output and errors; one drives a Tracer directly to reach its engine. Event
 * lines hold channel, event number and parameter, with channels counted from 0, and notifications
 * appear among them as "notify" lines. Since order is part of what is checked, many tests split
 * the output into lines and look at its front, its tail or a filtered selection.
 */
#include "app/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/dsp.h"
#include "common/temp_dir.h"
#include "engine/engine.h"

namespace tavik {
namespace {

// What one run leaves behind. The tests expect status 0 for success, 1 for input or files that
// could not be used, and 2 for a bad command line.
struct TraceRun {
  int status;
  std::string out, err;
};

// Each call gets fresh streams, so nothing carries over between runs except files on disk. With
// the default empty input the run reads no messages, which suits tests of options, files and
// start-up.
TraceRun Trace(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunTrace(args, in, out, err);
  return {status, out.str(), err.str()};
}

// Drops the newlines; empty text gives an empty vector, not one empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST(Trace, PrintsEventsAndNotificationsExactly) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input, output;
  };
  // A note's parameter is key + 256 * velocity: 90 3C 64 is key 60 at velocity 100, so 60 + 25600
  // = 25660, and a release carries the bare key, 60. With --overnote a repeated key is released
  // before it is struck again, and one of the two note-offs then prints nothing. Bend joins two
  // 7-bit halves, low first: 00 40 gives 0 + 64 * 128 = 8192. Port 1 adds 16 to the channel, so 95
  // there becomes 21.
  const Case cases[] = {
      {"notes",
       {},
       "90 3C 64\n80 3C 00\n91 40 7F\n91 40 00\n",
       "0 1 25660\n0 1 60\n1 1 32576\n1 1 64\n"},
      {"over-note merging",
       {"--overnote"},
       "90 3C 64\n90 3C 50\n80 3C 00\n80 3C 00\n",
       "0 1 25660\n0 1 60\n0 1 20540\n0 1 60\n"},
      {"controllers and bend", {}, "B2 07 64\nE0 00 40\nA0 3C 10\nF8\n", "2 12 100\n0 4 8192\n"},
      {"master volume at the default slider",
       {},
       "F0 7F 7F 04 01 00 40 F7\n",
       "0 9 7279\nnotify 5 64\n"},
      {"delay messages",
       {},
       "F0 41 10 42 12 40 01 50 03 6C F7\nF0 41 10 42 12 40 01 52 61 0C F7\n",
       "notify 2 3\nnotify 3 340\n"},
      {"key shift, one port",
       {},
       "F0 41 10 42 12 40 00 05 34 07 F7\n",
       [] {
         // One line per channel of the single port, 0 to 15 in ascending order.
         std::string s;
         for (int ch = 0; ch < 16; ++ch) s += std::to_string(ch) + " 65537 88\n";
         return s;
       }()},
      {"port 1 in two-port mode",
       {"--ports", "2"},
       "1: 95 3C 64\n0: 95 3C 64\n",
       "21 1 25660\n5 1 25660\n"},
      {"GS reset ignored", {"--no-gs-reset"}, "F0 41 10 42 12 40 00 7F 00 41 F7\n", ""},
      {"unrecognised SysEx", {}, "F0 43 10 4C 00 00 7F 00 F7\nF0 7E 7F 09 01\n", ""},
      {"XG System On alone", {}, "F0 43 10 4C 00 00 7E 00 F7\n", ""},
      {"comments, blanks and ticks without effect", {}, "# hello\n\n   \n\ttick\n", ""},
  };
  for (const Case& c : cases) {
    const TraceRun r = Trace(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.output) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

// Expected values come from ShapeCurve itself, so the test checks that the option reaches the
// notes, not the shape of the curve. Velocities 64 and 1 are sent.
TEST(Trace, VelocityRateMapsNoteVelocities) {
  const TraceRun r = Trace({"--velocity-rate", "150"}, "90 3C 40\n90 3D 01\n");
  const int w1 = ShapeCurve(150, 64), w2 = ShapeCurve(150, 1);
  ASSERT_NE(w1, 64);  // the curve at 150 is not the identity
  EXPECT_EQ(r.out, "0 1 " + std::to_string(60 + 256 * w1) + "\n0 1 " +
                       std::to_string(61 + 256 * w2) + "\n");
}

TEST(Trace, NotificationsComeInTheOrderTheyHappen) {
  const TraceRun r = Trace({}, "F0 7E 7F 09 01 F7\n");
  const std::vector<std::string> lines = Lines(r.out);
  // ... every channel reset, then the delay preset news, the master volume and its news, and
  // the volumes of the GM system on.
  ASSERT_GT(lines.size(), 20u);
  // Twenty lines are the four fixed ones plus one volume line for each of 16 channels. The size
  // check above keeps this iterator in range and leaves at least one earlier line for the check of
  // the front.
  std::vector<std::string> tail(lines.end() - 20, lines.end());
  std::vector<std::string> want = {"15 26 64", "notify 2 -2", "0 9 14335", "notify 5 127"};
  for (int ch = 0; ch < 16; ++ch) want.push_back(std::to_string(ch) + " 12 100");
  EXPECT_EQ(tail, want);
  EXPECT_EQ(lines.front(), "0 16 0");
}

TEST(Trace, MalformedLinesAreReportedAndSkipped) {
  const TraceRun r = Trace({},
                           "90 3C 64\nzz\n90 3C\n1: 90 3C 64\n3C 40\n2: 90 3C 64\n"
                           "90 3C 80\n123\n80 3C 00\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0 1 25660\n0 1 60\n");
  EXPECT_EQ(r.err,
            "line 2: \"zz\" is not a hex byte: zz\n"
            "line 3: a 90 message takes 2 data bytes, not 1: 90 3C\n"
            "line 4: port 1 needs --ports 2: 1: 90 3C 64\n"
            "line 5: the message does not start with a status byte: 3C 40\n"
            "line 6: unknown port \"2\" (0 or 1): 2: 90 3C 64\n"
            "line 7: 80 is not a data byte (00 to 7F): 90 3C 80\n"
            "line 8: \"123\" is not a hex byte: 123\n");
}

// Option errors must be found before anything is printed, and they exit with 2, unlike the
// unreadable file and the refused font below, which exit with 1.
TEST(Trace, BadOptionsExitWithAMessage) {
  const std::vector<std::vector<std::string>> bad = {{"--bogus"},
                                                     {"--ports", "3"},
                                                     {"--ports"},
                                                     {"--velocity-rate", "201"},
                                                     {"--velocity-rate", "x"},
                                                     {"--drum-map", "0101"},
                                                     {"--overnote=1"},
                                                     {"--font"},
                                                     {"--font="},
                                                     {"a.mid", "b.mid"}};
  // Covers unknown names, values out of range or not numeric, missing and empty values, a value
  // given to a plain switch, and a second input file.
  for (const auto& args : bad) {
    const TraceRun r = Trace(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err.rfind("tavik-trace: ", 0), 0u) << r.err;
  }
  const TraceRun help = Trace({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: tavik-trace"), std::string::npos);
  const TraceRun missing = Trace({"/nonexistent/song.mid"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("/nonexistent/song.mid"), std::string::npos);
  // A build without a soundfont reader refuses --font instead of tracing without fonts.
  const TraceRun noReader = Trace({"--font", "gm.sf2"}, "90 3C 64\n");
  EXPECT_EQ(noReader.status, 1);
  EXPECT_EQ(noReader.out, "");
  EXPECT_NE(noReader.err.find("gm.sf2"), std::string::npos);
}

TEST(Trace, StartupIsPrintedOnlyWhenAsked) {
  const TraceRun quiet = Trace({});
  EXPECT_EQ(quiet.out, "");
  const TraceRun r = Trace({"--startup"});
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GT(lines.size(), 4u);
  // The drum map makes channel 10 a drum channel first; the master volume follows.
  EXPECT_EQ(lines[0], "9 6 1");
  EXPECT_EQ(lines[1], "9 2 0");
  // Gives the index of the first match, which matters because "notify 5 127" is also the last line
  // of the output. A line that is absent gives lines.size().
  const auto at = [&](const std::string& s) {
    return std::find(lines.begin(), lines.end(), s) - lines.begin();
  };
  EXPECT_LT(at("0 9 14335"), at("notify 5 127"));
  EXPECT_LT(at("notify 5 127"), at("0 16 0"));
  EXPECT_EQ(lines.back(), "notify 5 127");
}

// The boundary is tested from both sides: 19 ticks after the release print nothing, the 20th
// brings the reset.
TEST(Trace, AutoResetAfterTwentySilentTicksOnly) {
  const std::string silence = Repeat("tick\n", 19);
  TraceRun r = Trace({"--auto-reset"}, "90 3C 64\n80 3C 00\n" + silence);
  EXPECT_EQ(r.out, "0 1 25660\n0 1 60\n");
  r = Trace({"--auto-reset"}, "90 3C 64\n80 3C 00\n" + silence + "tick\n");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GT(lines.size(), 18u);
  EXPECT_EQ(lines[2], "0 16 0");  // the full reset
  EXPECT_EQ(lines.back(), "15 12 100");
  const std::size_t once = lines.size();
  // 49 ticks in all, enough for a second period of 20, yet the line count stays that of a single
  // reset.
  r = Trace({"--auto-reset"}, "90 3C 64\n80 3C 00\n" + silence + Repeat("tick\n", 30));
  EXPECT_EQ(Lines(r.out).size(), once);                            // one silence, one reset
  r = Trace({"--auto-reset"}, "90 3C 64\n" + silence + "tick\n");  // a note still sounds
  EXPECT_EQ(r.out, "0 1 25660\n");
  r = Trace({}, "90 3C 64\n80 3C 00\n" + silence + "tick\n");  // automatic reset off
  EXPECT_EQ(r.out, "0 1 25660\n0 1 60\n");
}

// A kit change on one drum channel is passed to the other drum channels on the same map. Here
// channel 10 changes kit, and channel 1 follows or not depending on its map.
TEST(Trace, DrumMapsAndDrumMap2DecideWhichKitsChangeTogether) {
  // One digit per channel across two ports, 10 + 22 = 32 in all.
  const std::string map = "1000000001" + std::string(22, '0');  // channels 1 and 10
  // Selects by the text " 2 ", which finds event 2, the program change; a "notify 2 ..." line
  // would pass as well.
  const auto programs = [](const TraceRun& r) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(r.out))
      if (l.find(" 2 ") != std::string::npos) out.push_back(l);
    return out;
  };
  // None of these entries puts channel 1 on map 2, so C9 10 (kit 16) reaches both channels.
  // Quotes, a channel beyond 32 and a non-number do not make the option fail.
  TraceRun r = Trace({"--drum-map", map, "--drum-map2", "\"5\", 99, x"}, "C9 10\n");
  EXPECT_EQ(programs(r), (std::vector<std::string>{"0 2 16", "9 2 16"}));
  r = Trace({"--drum-map", map, "--drum-map2", "1"}, "C9 10\n");
  EXPECT_EQ(programs(r), (std::vector<std::string>{"9 2 16"}));
  // The reset button brings the default map numbers back after a GS message moved channel 1.
  r = Trace({"--drum-map", map, "--drum-map2", "1"},
            "F0 41 10 42 12 40 11 15 01 19 F7\nC9 11\nreset\nC9 12\n");
  std::vector<std::string> p = programs(r);
  ASSERT_GE(p.size(), 2u);
  // Just the two ends of the list are compared, because the reset in the middle may print lines of
  // its own. Kit 17 comes before it and goes to both channels; kit 18 comes after it and must
  // reach channel 10 alone.
  EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + 2),
            (std::vector<std::string>{"0 2 17", "9 2 17"}));
  EXPECT_EQ(p.back(), "9 2 18");
  EXPECT_NE(p[p.size() - 2], "0 2 18");
}

// The same bank, program and notes are sent in three situations. Event 6 gives the channel's kind,
// 1 for drum and 0 for melodic, and it appears only when the kind changes: without XG System On
// there is no such line, and after the GS reset the channel goes back to 0 and the repeated bank
// select no longer makes it a drum part.
TEST(Trace, XgDrumBankMakesADrumPartUntilAGsReset) {
  const std::string xgOn = "F0 43 10 4C 00 00 7E 00 F7\n";
  const std::string gsReset = "F0 41 10 42 12 40 00 7F 00 41 F7\n";
  // Bank MSB 127 and program 0 on channel 2, then a kick and a snare.
  const std::string drums = "B1 00 7F\nC1 00\n91 24 64\n81 24 00\n91 26 64\n81 26 00\n";
  const std::vector<std::string> notes = {"1 1 25636", "1 1 36", "1 1 25638", "1 1 38"};
  // The space after the event number matters: without it "1 1" would also match volume lines such
  // as "1 12 100".
  const auto kindAndNotes = [](const TraceRun& r) {  // channel 2's kind and notes, in order
    std::vector<std::string> out;
    for (const std::string& l : Lines(r.out))
      if (l.rfind("1 6 ", 0) == 0 || l.rfind("1 1 ", 0) == 0) out.push_back(l);
    return out;
  };
  const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  EXPECT_EQ(kindAndNotes(Trace({}, xgOn + drums)), join({{"1 6 1"}, notes}));
  EXPECT_EQ(kindAndNotes(Trace({}, drums)), notes);
  EXPECT_EQ(kindAndNotes(Trace({}, xgOn + drums + gsReset + drums)),
            join({{"1 6 1"}, notes, {"1 6 0"}, notes}));
}

// Overlong messages are not errors, so the status stays 0. The first starts like GM System On but
// has filler where F7 belongs, and resets nothing; the second still sets the master volume, since
// its value comes ahead of the 2500 extra zeros.
TEST(Trace, LongSysExIsCutToTheBuffer) {
  std::string line = "F0 7E 7F 09 01";
  for (int i = 0; i < 3000; ++i) line += " 11";
  const TraceRun r = Trace({}, line + " F7\nF0 7F 7F 04 01 00 40" + Repeat(" 00", 2500) + " F7\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 9 7279\nnotify 5 64\n");
}

// Works on the engine directly: the adjustments are stored, EffectsDirty marks them as pending,
// and Tick sends them and clears the mark. With the startup option left off, Startup prints
// nothing, so the stream holds the tick's output alone. Channel 9 is the one drum channel of the
// default map.
TEST(Trace, PendingDrumAdjustmentsGoOutOnTheNextTick) {
  std::ostringstream out;
  TraceOptions o;
  Tracer t(o, out);
  std::string error;
  ASSERT_TRUE(t.Startup(error));
  t.engine().DrumReverbAdd = 30;
  t.engine().DrumCutoff = 40;
  t.engine().EffectsDirty = true;
  t.Tick();
  EXPECT_EQ(out.str(), "9 23 " + std::to_string(ReverbLevel(t.engine(), 9)) + "\n9 25 " +
                           std::to_string(CutoffLevel(t.engine(), 9)) + "\n");
  EXPECT_FALSE(t.engine().EffectsDirty);
  out.str("");
  t.Tick();  // nothing left to send
  EXPECT_EQ(out.str(), "");
}

// Writes small MIDI files for the tests that pass a path instead of input text.
class TraceFile : public testing::Test {
 protected:
  // Builds a format 1 file with 96 ticks per quarter note and returns its path. extraTracks should
  // be 0 or 1: it goes into the header's track count, but there is just one second track to write.
  std::string Write(const std::vector<std::uint8_t>& track, int extraTracks = 0,
                    const std::vector<std::uint8_t>& second = {}) {
    std::vector<std::uint8_t> b = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(1 + extraTracks), 0, 96};
    for (const auto* t : {&track, &second}) {
      if (t == &second && extraTracks == 0) break;
      // The length is stored in its lowest byte with the upper three zero, so a track may hold at
      // most 255 bytes.
      b.insert(b.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(t->size())});
      b.insert(b.end(), t->begin(), t->end());
    }
    path_ = dir_ / "test.mid";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path_;
  }
  test::TempDir dir_;
  std::string path_;
};

// Delta times are per track and must be merged: the first track strikes key 60 at tick 16 and
// releases it at 16 + 16 = 32, while the second plays at 24 and so lands in between. The release
// is a note-on with velocity 0 under running status.
TEST_F(TraceFile, FeedsEveryEventInTimeOrder) {
  const std::string path =
      Write({0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7,  // master volume
             0x00, 0xFF, 0x01, 0x02, 'h',  'i',                           // text: ignored
             0x10, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00,                    // running status
             0x00, 0xFF, 0x2F, 0x00},
            1, {0x18, 0x91, 0x40, 0x50, 0x00, 0xFF, 0x2F, 0x00});
  const TraceRun r = Trace({path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 9 7279\nnotify 5 64\n0 1 25660\n1 1 20544\n0 1 60\n");
}

// Meta event 21 puts the first track on port 1, so channel 2 becomes 16 + 2 = 18; the second track
// names no port and stays on port 0. With one port the meta event has no effect.
TEST_F(TraceFile, MidiPortMetaEventsRouteTracksInTwoPortMode) {
  const std::string path =
      Write({0x00, 0xFF, 0x21, 0x01, 0x01, 0x00, 0x92, 0x3C, 0x64}, 1, {0x00, 0x92, 0x3D, 0x64});
  EXPECT_EQ(Trace({"--ports", "2", path}).out, "18 1 25660\n2 1 25661\n");
  EXPECT_EQ(Trace({path}).out, "2 1 25660\n2 1 25661\n");
}

// The chunk length is right, but the note-on ends before its velocity byte.
TEST_F(TraceFile, MalformedFileGivesAnErrorAndNoOutput) {
  const std::string path = Write({0x00, 0x90, 0x3C});
  const TraceRun r = Trace({path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

// Each input line exercises a different setting of the file, so a setting that is not read shows
// up as a wrong or missing line. The GS reset prints nothing, and the repeated note on port 1 is
// released and struck again on channel 16.
TEST(TraceIni, StartsFromTheSettingsFileWithoutWritingItAndOptionsOverrideIt) {
  const test::TempDir dir;
  const std::string path = dir / "settings.ini";
  const std::string text =
      "[KVS]\r\nVersion=1.6.9\r\nUse2Port=1\r\nOverNote=1\r\nUseGSReset=0\r\nVolume=32\r\n"
      "[Drum]\r\nChannels=10000000010000000000000000000000\r\nDrumMap2=1\r\nReverb=20\r\n"
      "[VelocityRate]\r\nUse=1\r\nLevel=150\r\n";
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the trace reads it. Binary mode keeps the \r\n endings as they are for the comparison below.
  std::ofstream(path, std::ios::binary) << text;

  TraceRun r = Trace({"--ini", path},
                     "F0 7F 7F 04 01 00 40 F7\n"           // master volume: slider at 32
                     "F0 41 10 42 12 40 00 7F 00 41 F7\n"  // GS reset: off in the file
                     "1: 90 3C 40\n1: 90 3C 40\n"          // port 1, over-note, velocity map
                     "C9 05\n"                             // drum map 2 holds channel 1 only
                     "tick\n");                            // the drum reverb of the file
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string note = std::to_string(60 + 256 * ShapeCurve(150, 64));
  const std::vector<std::string> want = {"0 9 8319", "notify 5 64",  "16 1 " + note,
                                         "16 1 60",  "16 1 " + note, "9 2 5"};
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), want.size() + 2);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), want);
  // The tick's lines come last, one for each drum channel, 1 and 10. Only channel and event are
  // checked, not the resulting level.
  std::vector<std::string> tick(lines.end() - 2, lines.end());
  EXPECT_EQ(tick[0].rfind("0 23 ", 0), 0u) << tick[0];
  EXPECT_EQ(tick[1].rfind("9 23 ", 0), 0u) << tick[1];

  r = Trace({"--ini", path, "--ports", "1"}, "1: 90 3C 40\n");  // the option wins
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "line 1: port 1 needs --ports 2: 1: 90 3C 40\n");

  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);  // never written
  std::filesystem::remove(path);

  // A settings file that was named but does not exist ends the run; it does not fall back to the
  // defaults.
  r = Trace({"--ini", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

TEST(Trace, ChannelsTableAtTheEndSaysWhatEachChannelPlaysAndWhy) {
  // GS reset, a drum part by SysEx on channel 2, bank 8 program 5 on channel 1 (no fonts: none
  // plays), kit 25 on channel 10 (channel 2 on the same map follows), a held note.
  const auto r = Trace({"--channels"},
                       "F0 41 10 42 12 40 00 7F 00 41 F7\nF0 41 10 42 12 40 12 15 01 18 F7\n"
                       "B0 00 08\nC0 05\nC9 19\n90 3C 64\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  // The tab belongs to the match, or "1-1" would also find "1-10". A channel without a row gives
  // an empty string, which the last check relies on.
  const auto row = [&](const std::string& channel) {
    for (const std::string& l : lines)
      if (l.rfind(channel + "\t", 0) == 0) return l;
    return std::string();
  };
  // The last column counts held notes: 1 here for the key left down, 0 for channel 2 below. Bank
  // and program stay as requested, 8:0:5, even though no preset answers to them.
  EXPECT_EQ(row("1-1"), "1-1\tmelodic\tGS\t8:0:5\t-\tno preset\t100\t127\tC\toff\t2\t1");
  EXPECT_EQ(row("1-2"),
            "1-2\tdrum (map 1, kit 25)\tGS\t0:0:0\t-\tno preset; drum part by SysEx\t100\t127\tC"
            "\toff\t2\t0");
  EXPECT_EQ(row("1-10").rfind("1-10\tdrum (map 1, kit 25)\tGS\t0:0:25\t", 0), 0u);
  EXPECT_EQ(row("1-17"), "");  // one port: 16 rows
}

}  // namespace
}  // namespace tavik
