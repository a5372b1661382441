// Fonts loaded aside by the FluidSynth layer: whole (loading strategy 2) before any stream holds
// the font and while one plays from it, the font list's choices kept through the swap, a stop
// that leaves the font as it was, the progress the watch sees; and their tables only
// (strategies 0 and 1), the samples then loaded as presets are chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

using test::Sf2Writer;

constexpr std::uint32_t kRate = 44100;

std::uint32_t Note(int key, int vel) { return static_cast<std::uint32_t>(key + vel * 256); }

// Records the progress; stops at the first report of at least `stopAt` bytes.
class Watch : public LoadWatch {
 public:
  explicit Watch(std::uint64_t stopAt = UINT64_MAX) : stopAt_(stopAt) {}
  bool Progress(std::uint64_t done, std::uint64_t total) override {
    seen.emplace_back(done, total);
    return done < stopAt_;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;

 private:
  std::uint64_t stopAt_;
};

class WholeLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sf2Writer::Standard().Write(dir_ / "a.sf2"));  // sine piano, square organ
    Sf2Writer b;
    // Recorded an octave lower than A's: the same key sounds an octave higher from B.
    b.samples.push_back({"square", Sf2Writer::Square(), 44100, 57});
    b.presets.push_back({"B Piano", 0, 0, 0});
    ASSERT_TRUE(b.Write(dir_ / "b.sf2"));
    stream_ = synth_.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
    ASSERT_NE(stream_, 0u);
    a_ = synth_.FontInit(dir_ / "a.sf2", 0);
    b_ = synth_.FontInit(dir_ / "b.sf2", 0);
    ASSERT_NE(a_, 0u);
    ASSERT_NE(b_, 0u);
    // Dry signal only: no reverb tail of one note is taken for the next.
    for (int c = 0; c < 16; ++c) {
      synth_.StreamEvent(stream_, c, kEventReverb, 0);
      synth_.StreamEvent(stream_, c, kEventChorus, 0);
    }
  }
  void Use(std::vector<FontEntry> entries) {
    ASSERT_TRUE(synth_.StreamSetFonts(stream_, entries.data(), static_cast<int>(entries.size())));
  }
  std::vector<float> Render(double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate_) * 2);
    synth_.ChannelGetData(stream_, out.data(), static_cast<std::uint32_t>(out.size() * 4));
    return out;
  }
  static double Rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / x.size());
  }
  // Frequency of a held note on the channel (rising zero crossings of the left channel).
  double NotePitch(int channel, int key) {
    synth_.StreamEvent(stream_, channel, kEventNote, Note(key, 100));
    Render(0.1);
    const std::vector<float> x = Render(0.2);
    synth_.StreamEvent(stream_, channel, kEventSoundOff, 0);
    Render(0.05);
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 1; i < x.size() / 2; ++i)
      if (x[2 * (i - 1)] <= 0 && x[2 * i] > 0) {
        if (crossings++ == 0) first = i;
        last = i;
      }
    return crossings < 2 ? 0 : (crossings - 1) * double(rate_) / double(last - first);
  }
  double NoteLevel(int channel, int key) {
    synth_.StreamEvent(stream_, channel, kEventNote, Note(key, 100));
    Render(0.1);
    const double level = Rms(Render(0.2));
    synth_.StreamEvent(stream_, channel, kEventSoundOff, 0);
    Render(0.05);
    return level;
  }
  FontInfo Info(SynthHandle font) {
    FontInfo info;
    EXPECT_TRUE(synth_.FontGetInfo(font, &info));
    return info;
  }

  test::TempDir dir_;
  FluidSynthLayer synth_;
  SynthHandle stream_ = 0, a_ = 0, b_ = 0;
  std::uint32_t rate_ = kRate;
};

TEST_F(WholeLoadTest, BeforeTheHandOverEverySampleComesWithTheFont) {
  EXPECT_EQ(Info(a_).loadedBytes, 0u);
  Watch watch;
  ASSERT_EQ(synth_.FontLoadAll(a_, &watch), 0);
  const FontInfo info = Info(a_);
  EXPECT_EQ(info.loadedBytes, info.sampleBytes);  // held ready, before any stream has it
  ASSERT_FALSE(watch.seen.empty());
  EXPECT_EQ(watch.seen.front(), std::make_pair(std::uint64_t{0}, info.sampleBytes));
  EXPECT_EQ(watch.seen.back().first, info.sampleBytes);
  for (std::size_t i = 1; i < watch.seen.size(); ++i)
    EXPECT_LE(watch.seen[i - 1].first, watch.seen[i].first);

  Use({{a_, -1, 0}});
  EXPECT_EQ(Info(a_).loadedBytes, info.sampleBytes);
  EXPECT_GT(NoteLevel(0, 69), 0.01);
  synth_.StreamEvent(stream_, 1, kEventProgram, 16);
  EXPECT_GT(NoteLevel(1, 69), 0.01);
  EXPECT_GT(NoteLevel(9, 38), 0.01);
  EXPECT_EQ(synth_.FontLoadAll(a_, nullptr), 0);  // once whole, nothing more to do
}

// A font the stream plays from is swapped for its whole load: a held note plays on, and each
// channel keeps the preset the font list gives it (FluidSynth picks presets its own way when it
// takes a font).
TEST_F(WholeLoadTest, WhileTheStreamPlaysChoicesAndHeldNotesStay) {
  Use({{b_, -1, 0}, {a_, -1, 0}});  // B's piano wins over A's
  EXPECT_NEAR(NotePitch(0, 69), 882.0, 6.0);
  synth_.StreamEvent(stream_, 1, kEventProgram, 16);  // A's organ: only A has it
  synth_.StreamEvent(stream_, 1, kEventNote, Note(69, 100));
  Render(0.1);
  const std::uint64_t dynamicBytes = Info(a_).loadedBytes;
  EXPECT_LT(dynamicBytes, Info(a_).sampleBytes);

  ASSERT_EQ(synth_.FontLoadAll(a_, nullptr), 0);
  EXPECT_EQ(Info(a_).loadedBytes, Info(a_).sampleBytes);
  EXPECT_GT(Rms(Render(0.2)), 0.01);  // the organ note held across the swap
  synth_.StreamEvent(stream_, 1, kEventNote, Note(69, 0));
  Render(1.0);
  EXPECT_EQ(synth_.ChannelGetAttribute(stream_, kAttribVoicesActive), 0.0f);

  EXPECT_NEAR(NotePitch(0, 69), 882.0, 6.0);  // channel 0 still plays B's piano
  EXPECT_GT(NoteLevel(1, 60), 0.01);          // and channel 1 A's organ, now from the whole load

  // A new synthesizer at another rate takes the font whole again.
  ASSERT_TRUE(synth_.StreamSetRate(stream_, rate_ = 48000));
  EXPECT_EQ(Info(a_).loadedBytes, Info(a_).sampleBytes);
  EXPECT_GT(NoteLevel(1, 60), 0.01);
  EXPECT_NEAR(NotePitch(0, 69), 882.0, 6.0);
}

// (A stop in the middle of the read, and one while FluidSynth builds the presets, need a slow
// file: app/big_font_stop_test.sh.)
TEST_F(WholeLoadTest, AStoppedLoadLeavesTheFontAsItWas) {
  Use({{a_, -1, 0}});
  const std::uint64_t before = Info(a_).loadedBytes;
  Watch stop(0);
  EXPECT_EQ(synth_.FontLoadAll(a_, &stop), kSynthErrorStopped);
  EXPECT_EQ(synth_.ErrorGetCode(), kSynthErrorStopped);
  EXPECT_EQ(Info(a_).loadedBytes, before);
  EXPECT_GT(NoteLevel(0, 69), 0.01);
  // Not in a stream: the same.
  EXPECT_EQ(synth_.FontLoadAll(b_, &stop), kSynthErrorStopped);
  EXPECT_EQ(Info(b_).loadedBytes, 0u);
  EXPECT_EQ(synth_.FontLoadAll(a_, nullptr), 0);
  EXPECT_EQ(Info(a_).loadedBytes, Info(a_).sampleBytes);
}

TEST_F(WholeLoadTest, TablesReadAheadPlayAndLoadSamplesOnDemand) {
  Sf2Writer w;  // a sample of its own for each preset
  w.samples.push_back({"sine", Sf2Writer::Sine(100, 20), 44100, 69});
  w.samples.push_back({"square", Sf2Writer::Square(100, 50), 44100, 69});
  w.samples.push_back({"square2", Sf2Writer::Square(50, 60), 44100, 69});
  w.presets.push_back({"Sine", 0, 0, 0});
  w.presets.push_back({"Square", 0, 16, 1});
  w.presets.push_back({"Kit", 128, 0, 2});
  ASSERT_TRUE(w.Write(dir_ / "c.sf2"));
  const SynthHandle c = synth_.FontInit(dir_ / "c.sf2", 0);
  ASSERT_NE(c, 0u);
  Watch stop(0);
  EXPECT_EQ(synth_.FontPrepare(c, &stop), kSynthErrorStopped);
  ASSERT_EQ(synth_.FontPrepare(c, nullptr), 0);
  EXPECT_EQ(Info(c).loadedBytes, 0u);  // its tables only
  Use({{c, -1, 0}});
  EXPECT_EQ(Info(c).loadedBytes, (2000u + 3000u) * 2u);  // the piano and the kit channels select
  synth_.StreamEvent(stream_, 1, kEventProgram, 16);
  EXPECT_EQ(Info(c).loadedBytes, (2000u + 3000u + 5000u) * 2u);
  EXPECT_GT(NoteLevel(1, 60), 0.01);
  EXPECT_EQ(synth_.FontPrepare(c, nullptr), 0);  // in a stream already: nothing to do

  // Freed while FluidSynth still holds it (its voices may play), then another font handed over,
  // on taking which FluidSynth picks every channel's preset its own way, the freed one's among
  // them.
  EXPECT_TRUE(synth_.FontFree(c));
  ASSERT_EQ(synth_.FontPrepare(b_, nullptr), 0);
  Use({{b_, -1, 0}});
  EXPECT_NEAR(NotePitch(0, 69), 882.0, 6.0);
  EXPECT_LT(NoteLevel(1, 60), 0.001);  // channel 1's organ went with its font
}

TEST_F(WholeLoadTest, FreedFontsAndGoneFiles) {
  // Loaded whole and freed before any stream took it.
  ASSERT_EQ(synth_.FontLoadAll(b_, nullptr), 0);
  EXPECT_TRUE(synth_.FontFree(b_));
  EXPECT_EQ(synth_.FontLoadAll(b_, nullptr), kSynthErrorHandle);
  // A file gone since the font was opened: the font stays as it was.
  std::filesystem::remove(dir_ / "a.sf2");
  EXPECT_EQ(synth_.FontLoadAll(a_, nullptr), kSynthErrorFileOpen);
  EXPECT_EQ(Info(a_).loadedBytes, 0u);
}

}  // namespace
}  // namespace tavik
