// Events placed at their frames: the arrival-time mapping as a table (it serves JACK's frame
// clock, the ALSA sequencer's arrival times and the default output's callback times alike), and
// the FluidSynth layer rendering notes that arrived at different offsets of a period.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kSecond = 1000000000;

std::int64_t Frames(double n) { return static_cast<std::int64_t>(n * kSecond / kRate); }

TEST(EventFrame, MapsArrivalTimesOntoTheNextPeriod) {
  const std::int64_t prev = 5 * kSecond, cur = prev + Frames(256);
  struct Case {
    const char* what;
    std::int64_t t, prev, cur;
    std::int64_t frame;
  } cases[] = {
      {"as soon as possible", 0, prev, cur, -1},
      {"no clock yet", prev + Frames(10), 0, cur, -1},
      {"at the previous period's start", prev, prev, cur, 0},
      {"inside the previous period", prev + Frames(100), prev, cur, 100},
      {"its last frame", prev + Frames(255), prev, cur, 255},
      {"arrived in this period: waits", cur, prev, cur, kNextPeriod},
      {"a period too late", prev - Frames(300), prev, cur, -300},
      // The default output's callbacks come at uneven times: the offset counts from the last one.
      {"uneven callbacks", prev + Frames(700), prev, prev + Frames(1100), 700},
      {"a clock that did not move", prev + Frames(3), prev, prev, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(EventFrame(c.t, c.prev, c.cur, kRate), c.frame) << c.what;
  // 44.1 kHz: a millisecond is 44.1 frames.
  EXPECT_EQ(EventFrame(prev + kSecond / 1000, prev, cur, 44100), 44);
}

std::int64_t Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kSecond + ts.tv_nsec;
}

// A stream pulled period by period with a clock, as an output does.
class TimedStream : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kPeriod = 256;

  void SetUp() override {
    const std::string path = dir_ / "sine.sf2";
    ASSERT_TRUE(test::Sf2Writer::Standard().Write(path));
    stream_ = synth_.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
    font_ = synth_.FontInit(path, 0);
    ASSERT_NE(font_, 0u);
    FontEntry e{font_, -1, 0};
    ASSERT_TRUE(synth_.StreamSetFonts(stream_, &e, 1));
    for (int c = 0; c < 16; ++c) {
      synth_.StreamEvent(stream_, c, kEventReverb, 0);
      synth_.StreamEvent(stream_, c, kEventChorus, 0);
    }
    // Every preset in memory, as loading type 2 leaves them.
    for (int b = 0; b <= 128; ++b)
      for (int p = 0; p < 128; ++p)
        if (synth_.FontGetPreset(font_, p, b, nullptr)) synth_.FontLoad(font_, p, b);
    clock_ = Now();
    Period();
    // The sine's own start: frames from a note's block start to the first audible sample (the
    // synthesizer's very first note starts a little later than the ones after it).
    for (int i = 0; i < 2; ++i) {
      synth_.StreamEvent(stream_, 0, kEventNote, 60 + 100 * 256);
      attack_ = Onset(Period());
      synth_.StreamEvent(stream_, 0, kEventSoundOff, 0);
      for (int j = 0; j < 4; ++j) Period();
    }
    ASSERT_GE(attack_, 0);
  }

  std::vector<float> Period() {
    synth_.StreamSetClock(stream_, clock_);
    std::vector<float> out(2 * kPeriod);
    synth_.ChannelGetData(stream_, out.data(), static_cast<std::uint32_t>(out.size() * 4));
    start_ = clock_;
    // The next period starts a period later, or now if the test ran slower than that.
    clock_ = std::max(Now(), clock_ + Frames(kPeriod));
    return out;
  }

  static int Onset(const std::vector<float>& x) {
    for (std::size_t i = 0; i < x.size() / 2; ++i)
      if (std::abs(x[2 * i]) > 1e-4f || std::abs(x[2 * i + 1]) > 1e-4f) return static_cast<int>(i);
    return -1;
  }

  test::TempDir dir_;
  FluidSynthLayer synth_;
  SynthHandle stream_ = 0, font_ = 0;
  std::int64_t clock_ = 0, start_ = 0;
  int attack_ = 0;
};

TEST_F(TimedStream, NotesSoundOnePeriodLaterAtTheirOffsets) {
  for (int offset : {0, 37, 63, 64, 100, 131, 200, 255}) {
    // Arrived during the period just rendered...
    synth_.StreamEventAt(stream_, start_ + Frames(offset), 0, kEventNote, 60 + 100 * 256);
    const std::vector<float> out = Period();  // ...heard in this one, in its 64-frame block
    const int onset = Onset(out) - attack_;
    EXPECT_LE(onset, offset) << "offset " << offset;
    EXPECT_GT(onset, offset - 64) << "offset " << offset;
    synth_.StreamEvent(stream_, 0, kEventSoundOff, 0);
    for (int i = 0; i < 4; ++i) Period();
    ASSERT_EQ(Onset(Period()), -1);
  }
  EXPECT_EQ(synth_.ChannelGetAttribute(stream_, kAttribLateEvents), 0.0f);
}

TEST_F(TimedStream, LateEventsSoundAtOnceAndAreCounted) {
  synth_.StreamEventAt(stream_, start_ - Frames(3 * kPeriod), 0, kEventNote, 60 + 100 * 256);
  EXPECT_EQ(Onset(Period()), attack_);
  EXPECT_EQ(synth_.ChannelGetAttribute(stream_, kAttribLateEvents), 1.0f);
}

TEST_F(TimedStream, ProgramChangesWithoutEveryPresetLoadedGoAtOnceAfterWhatWaits) {
  // Selecting a preset could load samples on the audio thread: the program change goes to
  // FluidSynth on the calling thread, and the note queued before it goes first, at once.
  ASSERT_TRUE(synth_.FontCompact(font_));
  synth_.StreamEventAt(stream_, start_ + Frames(200), 0, kEventNote, 60 + 100 * 256);
  synth_.StreamEventAt(stream_, start_ + Frames(210), 1, kEventProgram, 0);
  EXPECT_EQ(Onset(Period()), attack_);
  // Notes alone keep their frames.
  synth_.StreamEvent(stream_, 0, kEventSoundOff, 0);
  for (int i = 0; i < 4; ++i) Period();
  synth_.StreamEventAt(stream_, start_ + Frames(200), 0, kEventNote, 60 + 100 * 256);
  EXPECT_EQ(Onset(Period()) - attack_, 192);
}

}  // namespace
}  // namespace tavik
