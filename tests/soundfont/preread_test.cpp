// The pre-read: which fonts are chosen (counts, ties, weights, later rounds), the thread's
// 15-minute rule, its end at a missing file, and its cooperative stop.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "settings/text_file.h"
#include "soundfont/font_fixture.h"

namespace tavik::test {
namespace {

using PreReadTest = FontFixture;

// Checks which fonts QueueFontsForCaching picks from a loaded group, and how a TCacheThread then
// reads the files it is given. The choice tests compare the queued paths call by call, while the
// thread tests use real files and look at the bytes read and at the CacheLog. The log maps a
// lower-case path to the tick of its last reading and gets an entry only when a file was read to
// its end, which tells a finished file from a stopped one. Reading runs on a thread of its own, so
// the tests poll with a time limit.
struct ChoiceCase {
  const char* what;
  // Per font: (bank, number of presets) it supplies; each font has programs of its own.
  std::vector<std::vector<std::pair<int, int>>> fonts;
  std::vector<std::vector<int>> rounds;  // fonts queued by each round
};

TEST_F(PreReadTest, ChoiceOfFontsByCount) {
  // A font's count is its presets, times ten for bank 0 and the drum kits. In the second case the
  // counts are 10, 10, 5, 5, 5: the fourth highest is 5, so all fonts with 5 go along. In the
  // third they are 20, 20, 20, 10, 10, 9: the fourth is 10, and 9 waits for the next round.
  const ChoiceCase cases[] = {
      {"counts 50, 40, 30, 20, 10: four now, the fifth in the next round",
       {{{0, 5}}, {{0, 4}}, {{0, 3}}, {{0, 2}}, {{0, 1}}},
       {{0, 1, 2, 3}, {4}, {}}},
      {"ties among the four highest counts queue more than four fonts",
       {{{0, 1}}, {{0, 1}}, {{1, 5}}, {{1, 5}}, {{1, 5}}},
       {{0, 1, 2, 3, 4}, {}}},
      {"bank 0 and drum kits weigh ten times: 10 and 10 beat 9",
       {{{1, 20}}, {{1, 20}}, {{1, 20}}, {{0, 1}}, {{128, 1}}, {{1, 9}}},
       {{0, 1, 2, 3, 4}, {5}}},
      {"a font that supplies nothing itself is never queued", {{{0, 2}}, {{0, 0}}}, {{0}, {}}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string group = "[SFG]\r\n";
    // Runs on across the fonts of a case, so no two presets share a program and no font takes a
    // preset from another. The largest case uses 71 numbers, below the wrap at 128.
    int next = 0;
    for (std::size_t f = 0; f < c.fonts.size(); ++f) {
      std::map<int, std::string> presets;
      for (auto [bank, n] : c.fonts[f])
        for (int i = 0; i < n; ++i, ++next)
          presets[Key(bank, next % 128)] = "p" + std::to_string(next);
      std::string name = "F" + std::to_string(f) + ".sf2";
      MakeFont(name, presets);
      group += "[SoundFont]\r\nfilename=" + name + "\r\n";
    }
    ASSERT_TRUE(fonts->LoadFontOrGroup(Write("g.sfg", group), false));
    // Fonts queued by an earlier call are marked and left out of the next, so an empty round means
    // that nothing remains.
    for (const auto& round : c.rounds) {
      std::vector<std::string> expected;
      for (int f : round) expected.push_back(fonts->FontList()[f].FontPath);
      EXPECT_EQ(fonts->Cache().QueueFontsForCaching(*fonts), expected);
    }
    // A scan clears the marks: a reload queues the same fonts again.
    ASSERT_TRUE(fonts->LoadFontOrGroup(dir / "g.sfg", false));
    std::vector<std::string> again;
    for (int f : c.rounds[0]) again.push_back(fonts->FontList()[f].FontPath);
    EXPECT_EQ(fonts->Cache().QueueFontsForCaching(*fonts), again);
  }
}

TEST_F(PreReadTest, ApplyFontsToSynthPreReadsWithStrategiesZeroAndOneOnly) {
  std::string a = MakeFont("A.sf2", {{Key(0, 0), "P"}});
  // Type 2 comes after two types that set the mark, so the load in each pass is needed to start
  // with a clear one.
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    engine.LoadingType = type;
    ASSERT_TRUE(fonts->LoadFontOrGroup(a, false));
    fonts->ApplyFontsToSynth();
    EXPECT_EQ(fonts->FontList()[0].CacheQueued.load(), type != 2);
  }
}

std::string MakeFile(const std::string& path, std::size_t bytes) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  // Sets the length without writing any data, so even the big files are made quickly. They read as
  // zeros.
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0);
  ::close(fd);
  return path;
}

// Polls `done` for up to 20 s (a loaded machine); false when it never came true.
template <typename Done>
bool WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    // Looked at only after `done` has failed, so a condition that is already true succeeds without
    // any wait.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A failed ASSERT leaves only this helper, so callers that must not go on wrap it in
// ASSERT_NO_FATAL_FAILURE.
void WaitFinished(const TCacheThread& t) {
  ASSERT_TRUE(WaitFor([&] { return t.Finished(); })) << "the pre-read did not finish in 20 s";
}

void WaitReading(const TCacheThread& t) {
  ASSERT_TRUE(WaitFor([&] { return t.BytesRead() > 0; })) << "the pre-read read nothing in 20 s";
}

TEST(CacheThreadTest, ReadsOnceInFifteenMinutesAndEndsAtAMissingFile) {
  TempDir dir;
  // Three full blocks and a rest of 100 bytes, so that a short last block must be counted too. The
  // capitals in the name show that the log is searched by the lower-case path.
  std::string a = MakeFile(dir / "A.SF2", 3 * kCacheBlockBytes + 100);
  std::string b = MakeFile(dir / "b.sf2", 1000);
  std::string c = MakeFile(dir / "c.sf2", 2000);
  CacheLog log;
  {
    TCacheThread t({a, dir / "missing.sf2", b}, log, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinished(t));
    EXPECT_EQ(t.BytesRead(), 3 * kCacheBlockBytes + 100);
  }
  std::uint32_t tick;
  EXPECT_TRUE(log.Find(LowerAscii(a), &tick));
  EXPECT_FALSE(log.Find(LowerAscii(b), &tick));  // after the missing file: not read
  EXPECT_EQ(log.Size(), 1u);

  // a was read just now: skipped. c was read 16 minutes ago: read again.
  log.Store(LowerAscii(c), TickCount() - 16 * 60 * 1000);
  {
    // Uses the log of the first thread. b has no entry there, since that thread ended before
    // reaching it, so b and c are read: 1000 + 2000 bytes.
    TCacheThread t({a, b, c}, log, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinished(t));
    EXPECT_EQ(t.BytesRead(), 1000u + 2000u);
  }
  std::uint32_t cTick;
  ASSERT_TRUE(log.Find(LowerAscii(c), &cTick));
  // The unsigned difference stays right when the tick counter wraps. An entry that was not renewed
  // would give about 960000.
  EXPECT_LE(static_cast<std::uint32_t>(TickCount() - cTick), 60000u);
}

TEST(CacheThreadTest, StopEndsAfterTheCurrentBlockWithoutLogging) {
  TempDir dir;
  // 2048 blocks: at least two seconds of reading with the 1 ms pauses.
  std::string big = MakeFile(dir / "big.sf2", 2048 * kCacheBlockBytes);
  std::string small = MakeFile(dir / "small.sf2", 10);
  CacheLog log;
  TCacheThread t({big, small}, log, 0);
  // Waits for the first bytes, so that the stop falls in the middle of the big file and not before
  // it.
  ASSERT_NO_FATAL_FAILURE(WaitReading(t));
  t.Stop();
  // No wait is needed: the thread has ended by the time Stop returns.
  EXPECT_TRUE(t.Finished());
  EXPECT_LT(t.BytesRead(), 2048 * kCacheBlockBytes);
  // A whole number of blocks, because the stop takes effect between two blocks.
  EXPECT_EQ(t.BytesRead() % kCacheBlockBytes, 0u);
  EXPECT_EQ(log.Size(), 0u);
}

TEST_F(PreReadTest, ANewPreReadStopsAndJoinsThePreviousOne) {
  std::string big = dir / "big.sf2";
  // The thread needs a real file to read and the synthesizer a fake font to load, so the same path
  // is set up for both.
  MakeFile(big, 2048 * kCacheBlockBytes);
  synth.AddFont(big, RecordingSynth::FakeFont{{{Key(0, 0), "Big"}}, 1000});
  std::string other = MakeFont("other.sf2", {{Key(0, 1), "Other"}});
  ASSERT_TRUE(fonts->LoadFontOrGroup(big, false));
  ASSERT_EQ(fonts->Cache().QueueFontsForCaching(*fonts), std::vector<std::string>{big});
  // Used only until the next queueing, which replaces this thread with a new one.
  TCacheThread* first = fonts->Cache().CacheThread();
  ASSERT_NE(first, nullptr);
  ASSERT_NO_FATAL_FAILURE(WaitReading(*first));
  ASSERT_TRUE(fonts->LoadFontOrGroup(other, false));
  ASSERT_EQ(fonts->Cache().QueueFontsForCaching(*fonts), std::vector<std::string>{other});
  // Asks for the thread again, since this is now the second one.
  WaitFinished(*fonts->Cache().CacheThread());
  std::uint32_t tick;
  EXPECT_FALSE(fonts->Cache().Log().Find(LowerAscii(big), &tick));  // stopped part-way
  EXPECT_TRUE(fonts->Cache().Log().Find(LowerAscii(other), &tick));
}

}  // namespace
}  // namespace tavik::test
