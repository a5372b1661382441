// Drum keys the selected kit lacks, on the real FluidSynth layer: a font list whose first font
// has a small kit (keys 35-40, a sine) and whose second font has the standard kit (every key, a
// square wave).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

using test::Sf2Writer;

constexpr std::uint32_t kRate = 44100;
constexpr int kDrumChannel = 9;
constexpr int kSmallKit = 8;

std::uint32_t Note(int key, int vel) { return static_cast<std::uint32_t>(key + vel * 256); }

struct Level {
  double left = 0, right = 0;
  double Total() const { return std::sqrt(left * left + right * right); }
};

class DrumFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sf2Writer small;
    small.samples.push_back({"sine", Sf2Writer::Sine(), 44100, 69});
    small.presets.push_back({"Small Kit", 128, kSmallKit, 0});
    small.presets.back().keyLo = 35;
    small.presets.back().keyHi = 40;
    ASSERT_TRUE(small.Write(dir_ / "small.sf2"));
    Sf2Writer standard;
    standard.samples.push_back({"square", Sf2Writer::Square(), 44100, 69});
    standard.presets.push_back({"Standard Kit", 128, 0, 0});
    standard.presets.back().release = -12000;  // ends at once: a note-off leaves silence
    ASSERT_TRUE(standard.Write(dir_ / "standard.sf2"));

    stream_ = synth_.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
    ASSERT_NE(stream_, 0u);
    SynthHandle a = synth_.FontInit(dir_ / "small.sf2", 0);
    standard_ = synth_.FontInit(dir_ / "standard.sf2", 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(standard_, 0u);
    const FontEntry list[] = {{a, -1, 0}, {standard_, -1, 0}};
    ASSERT_TRUE(synth_.StreamSetFonts(stream_, list, 2));
    synth_.StreamEvent(stream_, kDrumChannel, kEventReverb, 0);
    synth_.StreamEvent(stream_, kDrumChannel, kEventChorus, 0);
    synth_.StreamEvent(stream_, kDrumChannel, kEventProgram, kSmallKit);
  }

  std::vector<float> Render(double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
    EXPECT_EQ(synth_.ChannelGetData(stream_, out.data(),
                                    static_cast<std::uint32_t>(out.size() * sizeof(float))),
              static_cast<int>(out.size() * sizeof(float)));
    return out;
  }

  static Level Rms(const std::vector<float>& x) {
    double l = 0, r = 0;
    for (std::size_t i = 0; i + 1 < x.size(); i += 2) {
      l += x[i] * x[i];
      r += x[i + 1] * x[i + 1];
    }
    const double n = static_cast<double>(x.size() / 2);
    return {std::sqrt(l / n), std::sqrt(r / n)};
  }

  // The level of one drum hit while it is held, then the note is ended and rendered away.
  Level Hit(int key) {
    synth_.StreamEvent(stream_, kDrumChannel, kEventNote, Note(key, 100));
    Level held = Rms(Render(0.2));
    synth_.StreamEvent(stream_, kDrumChannel, kEventNote, Note(key, 0));
    Render(0.05);
    return held;
  }

  test::TempDir dir_;
  std::uint64_t LoadedBytes(SynthHandle font) {
    FontInfo info;
    EXPECT_TRUE(synth_.FontGetInfo(font, &info));
    return info.loadedBytes;
  }

  FluidSynthLayer synth_;
  SynthHandle stream_ = 0, standard_ = 0;
};

TEST_F(DrumFallbackTest, MissingKeysPlayFromTheStandardKitOnlyWhenEnabled) {
  struct Case {
    std::uint32_t fallback;
    int key;
    bool sounds;
  };
  const Case cases[] = {
      {0, 38, true}, {0, 50, false}, {0, 34, false},  // the small kit alone
      {1, 38, true}, {1, 50, true},  {1, 34, true},   // missing keys from the standard kit
  };
  for (const Case& c : cases) {
    synth_.SetConfig(kConfigDrumNoteFallback, c.fallback);
    EXPECT_EQ(Hit(c.key).Total() > 0.01, c.sounds)
        << "fallback " << c.fallback << ", key " << c.key;
  }
}

TEST_F(DrumFallbackTest, FallbackNoteEndsWithItsNoteOff) {
  synth_.StreamEvent(stream_, kDrumChannel, kEventNote, Note(50, 100));
  EXPECT_GT(Rms(Render(0.1)).Total(), 0.01);
  synth_.StreamEvent(stream_, kDrumChannel, kEventNote, Note(50, 0));
  Render(0.05);
  EXPECT_LT(Rms(Render(0.1)).Total(), 1e-4);
  EXPECT_EQ(synth_.ChannelGetAttribute(stream_, kAttribVoicesActive), 0.0f);
}

// The standard kit's samples count as loaded while the fallback keeps them; compacting lets
// them go, and the next missing key loads them again.
TEST_F(DrumFallbackTest, StandardKitLoadsForTheFallbackAndCompactingReleasesIt) {
  EXPECT_EQ(LoadedBytes(standard_), 0u);  // no channel uses the standard kit
  EXPECT_GT(Hit(50).Total(), 0.01);
  const std::uint64_t kit = LoadedBytes(standard_);
  EXPECT_EQ(kit, Sf2Writer::Square().size() * 2);
  EXPECT_TRUE(synth_.FontCompact(0));
  EXPECT_EQ(LoadedBytes(standard_), 0u);
  EXPECT_GT(Hit(51).Total(), 0.01);
  EXPECT_EQ(LoadedBytes(standard_), kit);
}

TEST_F(DrumFallbackTest, ChannelDrumPanAndLevelApplyToTheFallbackNote) {
  const Level centre = Hit(50);
  ASSERT_GT(centre.Total(), 0.01);
  EXPECT_NEAR(centre.left / centre.right, 1.0, 0.05);

  synth_.StreamEvent(stream_, kDrumChannel, kEventDrumPan, Note(50, 1));  // hard left
  const Level left = Hit(50);
  EXPECT_GT(left.left, 50 * left.right);
  synth_.StreamEvent(stream_, kDrumChannel, kEventDrumPan, Note(50, 127));  // hard right
  const Level right = Hit(50);
  EXPECT_GT(right.right, 50 * right.left);

  synth_.StreamEvent(stream_, kDrumChannel, kEventDrumPan, Note(50, 64));
  synth_.StreamEvent(stream_, kDrumChannel, kEventDrumLevel, Note(50, 32));
  const double quiet = Hit(50).Total();
  EXPECT_LT(quiet, centre.Total() * 0.5);
  EXPECT_GT(quiet, 0.001);
  // The channel's own volume applies as well.
  synth_.StreamEvent(stream_, kDrumChannel, kEventDrumLevel, Note(50, 127));
  synth_.StreamEvent(stream_, kDrumChannel, kEventVolume, 0);
  EXPECT_LT(Hit(50).Total(), 1e-4);
}

}  // namespace
}  // namespace tavik
