// Events placed at their frames: the arrival-time mapping as a table (it serves JACK's frame
// clock, the ALSA sequencer's arrival times and the default output's callback times alike), and
// the FluidSynth layer rendering notes that arrived at different offsets of a period.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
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
    ASSERT_TRUE(Font().Write(path));
    stream_ = synth_.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
    font_ = synth_.FontInit(path, 0);
    ASSERT_NE(font_, 0u);
    FontEntry e{font_, -1, 0};
    ASSERT_TRUE(synth_.StreamSetFonts(stream_, &e, 1));
    for (int c = 0; c < 16; ++c) {
      synth_.StreamEvent(stream_, c, kEventReverb, 0);
      synth_.StreamEvent(stream_, c, kEventChorus, 0);
    }
    // Every preset in memory, as loading type 2 leaves them (or only those channels select).
    if (LoadsEverything())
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

  virtual bool LoadsEverything() const { return true; }
  virtual test::Sf2Writer Font() const { return test::Sf2Writer::Standard(); }

  std::uint64_t LoadedBytes() {
    FontInfo info;
    EXPECT_TRUE(synth_.FontGetInfo(font_, &info));
    return info.loadedBytes;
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

// Loading types 0 and 1: only what channels select is in memory.
class TimedStreamLoadingOnDemand : public TimedStream {
 protected:
  bool LoadsEverything() const override { return false; }
  // The organ with a sample of its own, which no other preset uses.
  test::Sf2Writer Font() const override {
    test::Sf2Writer w = test::Sf2Writer::Standard();
    w.samples.push_back({"organ", test::Sf2Writer::Square(), 44100, 69});
    w.presets[1].sample = 2;
    return w;
  }
};

TEST_F(TimedStreamLoadingOnDemand, ProgramChangesToPresetsInMemoryKeepTheirFrames) {
  // Channel 1 has the piano that channel 0 holds: no load, so the change and the note after it
  // are placed like any other event.
  synth_.StreamEventAt(stream_, start_ + Frames(100), 1, kEventProgram, 0);
  synth_.StreamEventAt(stream_, start_ + Frames(200), 1, kEventNote, 60 + 100 * 256);
  EXPECT_EQ(Onset(Period()) - attack_, 192);
  EXPECT_EQ(synth_.ChannelGetAttribute(stream_, kAttribLateEvents), 0.0f);
}

// A preset that is not in memory is never loaded by the thread that sends the program change
// (the engine's owner) nor inside the audio thread's FluidSynth calls: the change and the later
// events of its channel wait for the worker, which loads the preset and plays them in order,
// while the other channels keep their frames.
TEST_F(TimedStreamLoadingOnDemand, ProgramChangesToPresetsNotInMemoryWaitForTheWorker) {
  std::vector<float> own[2][2];
  Synth::ChannelTap tap;
  tap.count = 2;
  ASSERT_TRUE(synth_.StreamSetChannelTap(stream_, &tap));
  auto period = [&] {
    for (int c = 0; c < 2; ++c)
      for (int side = 0; side < 2; ++side) {
        own[c][side].assign(kPeriod, 0.0f);
        (side ? tap.right : tap.left)[c] = own[c][side].data();
      }
    Period();
  };
  auto onset = [&](int c) {
    for (std::uint32_t i = 0; i < kPeriod; ++i)
      if (std::abs(own[c][0][i]) > 1e-4f) return static_cast<int>(i);
    return -1;
  };
  period();
  const std::uint64_t before = LoadedBytes();
  synth_.StreamEventAt(stream_, start_ + Frames(10), 1, kEventProgram, 16);  // the square organ
  synth_.StreamEventAt(stream_, start_ + Frames(20), 1, kEventNote, 60 + 100 * 256);
  synth_.StreamEventAt(stream_, start_ + Frames(200), 0, kEventNote, 60 + 100 * 256);
  EXPECT_EQ(LoadedBytes(), before) << "the sending thread loaded the preset";
  period();
  // In the 64-frame block that holds its frame (the channel's own output has no attack figure
  // of its own, so no exact frame).
  EXPECT_LE(onset(0) - attack_, 200) << "channel 0 was held up";
  EXPECT_GT(onset(0) - attack_, 200 - 64) << "channel 0 was held up";

  // Channel 1's note comes once the worker has loaded the organ (bounded wait), and plays the
  // organ: a square wave, whose level stays nearer its peak than the piano's sine (0.71).
  bool heard = onset(1) >= 0;
  for (int i = 0; i < 500 && !heard; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    period();
    heard = onset(1) >= 0;
  }
  ASSERT_TRUE(heard) << "channel 1's note never came";
  for (int i = 0; i < 20; ++i) period();  // past the attack
  float peak = 0, sum = 0;
  for (float v : own[1][0]) {
    peak = std::max(peak, std::abs(v));
    sum += v * v;
  }
  ASSERT_GT(peak, 0.0f);
  EXPECT_GT(std::sqrt(sum / kPeriod) / peak, 0.77f) << "not the organ's square wave";
  EXPECT_GT(LoadedBytes(), before);
  // The two events of channel 1 could not be placed at their frames.
  EXPECT_EQ(synth_.ChannelGetAttribute(stream_, kAttribLateEvents), 2.0f);
  synth_.StreamSetChannelTap(stream_, nullptr);
}

}  // namespace
}  // namespace tavik
