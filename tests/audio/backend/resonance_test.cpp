// Resonance through the FluidSynth layer with the FluidR3 GM font: added filter Q raises a peak
// at the cutoff and leaves the pass band where it was. FluidSynth's SoundFont filter on its own
// lowers the whole pass band by half the Q (a piano note at resonance 127 came out 9 dB quieter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/fixtures.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr std::uint32_t kRate = 44100;

std::uint32_t Note(int key, int vel) { return static_cast<std::uint32_t>(key + vel * 256); }

double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

// RMS level of both sides from frame `from` on.
double LevelDb(const std::vector<float>& x, std::size_t from) {
  double sum = 0;
  for (std::size_t i = 2 * from; i < x.size(); ++i) sum += double{x[i]} * x[i];
  return Db(std::sqrt(sum / static_cast<double>(x.size() - 2 * from)));
}

// Level of the left side in a third of an octave around `f`: Hann-windowed DFT bins summed.
double BandDb(const std::vector<float>& x, std::size_t from, double f) {
  constexpr std::size_t kN = 8192;
  double energy = 0;
  for (double g = f / 1.12; g <= f * 1.12; g += double(kRate) / kN) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < kN; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / kN);
      const double v = x[2 * (from + i)] * w, ph = 2 * M_PI * g * double(i) / kRate;
      re += v * std::cos(ph);
      im -= v * std::sin(ph);
    }
    energy += re * re + im * im;
  }
  return 10.0 * std::log10(std::max(energy, 1e-24));
}

class ResonanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFluidR3)) TAVIK_MISSING_FIXTURE(kFluidR3 << " is not installed");
    font_ = synth_.FontInit(kFluidR3, 0);
    ASSERT_NE(font_, 0u);
    stream_ = NewStream();
    ASSERT_NE(stream_, 0u);
  }

  // A stream with the font, dry: no reverb or chorus send.
  SynthHandle NewStream() {
    const SynthHandle stream = synth_.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
    FontEntry e{font_, -1, 0};
    if (!stream || !synth_.StreamSetFonts(stream, &e, 1)) return 0;
    for (int c = 0; c < 16; ++c) {
      synth_.StreamEvent(stream, c, kEventReverb, 0);
      synth_.StreamEvent(stream, c, kEventChorus, 0);
    }
    return stream;
  }

  // A note struck and held for `seconds`, then cut; the voices are gone before the next note.
  std::vector<float> Play(int channel, int key, double seconds) {
    synth_.StreamEvent(stream_, channel, kEventNote, Note(key, 127));
    auto out = Render(seconds);
    synth_.StreamEvent(stream_, channel, kEventSoundOff, 0);
    Render(0.05);
    return out;
  }

  std::vector<float> Render(double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
    synth_.ChannelGetData(stream_, out.data(),
                          static_cast<std::uint32_t>(out.size() * sizeof(float)));
    return out;
  }

  FluidSynthLayer synth_;
  SynthHandle stream_ = 0, font_ = 0;
};

// With the cutoff open a part keeps its level whatever its resonance: the channel's own
// resonance, a drum key's, both (the most the stream makes up for), and on a channel next to one
// with resonance (every channel is attenuated to give the resonant ones their headroom). The
// reverb send carries the same level: the reverb tail after the note is cut is measured too.
TEST_F(ResonanceTest, PassBandKeepsItsLevelWhateverTheResonance) {
  struct Case {
    const char* what;
    int channel, key;
    std::function<void(int resonance)> set;
  } cases[] = {
      // First: its plain level is measured before the stream needs any headroom.
      {"piano beside a resonant channel", 1, 60,
       [&](int r) { synth_.StreamEvent(stream_, 0, kEventResonance, r); }},
      {"piano, channel resonance", 0, 60,
       [&](int r) { synth_.StreamEvent(stream_, 0, kEventResonance, r); }},
      {"bass drum, drum key resonance", 9, 36,
       [&](int r) { synth_.StreamEvent(stream_, 9, kEventDrumResonance, Note(36, r)); }},
      {"bass drum, channel and key resonance", 9, 36,
       [&](int r) {
         synth_.StreamEvent(stream_, 9, kEventResonance, r);
         synth_.StreamEvent(stream_, 9, kEventDrumResonance, Note(36, r));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(64);
    const double plain = LevelDb(Play(c.channel, c.key, 0.5), kRate / 20);
    for (int resonance : {96, 127}) {
      SCOPED_TRACE(resonance);
      c.set(resonance);
      EXPECT_NEAR(LevelDb(Play(c.channel, c.key, 0.5), kRate / 20), plain, 1.0);
    }
  }

  // Each tail from a new stream: the reverb's modulation runs on between notes, so two tails
  // of one stream differ by a decibel or so with the same input.
  synth_.StreamFree(stream_);
  auto tail = [&](int resonance) {
    stream_ = NewStream();
    synth_.StreamEvent(stream_, 0, kEventReverb, 127);
    synth_.StreamEvent(stream_, 0, kEventResonance, resonance);
    synth_.StreamEvent(stream_, 0, kEventNote, Note(60, 127));
    Render(0.5);
    synth_.StreamEvent(stream_, 0, kEventSoundOff, 0);
    Render(0.01);
    const double level = LevelDb(Render(0.3), 0);
    synth_.StreamFree(stream_);
    return level;
  };
  const double plainTail = tail(64);
  EXPECT_NEAR(tail(127), plainTail, 1.0);
}

// With the cutoff lowered (controller 74's event) the spectrum peaks near the cutoff, higher the
// more resonance, while the pass band below stays. FluidR3's piano filter sits at 12623 cents,
// less up to 1000 from its modulation envelope; 2400 lower puts the cutoff at 1.7-3.1 kHz. The
// same after a reset of the controllers (FluidSynth's own reset clears the channel's filter
// settings) and after the stream moved to another rate (a new FluidSynth instance).
TEST_F(ResonanceTest, LoweredCutoffPeaksThereMoreWithMoreResonance) {
  const double bands[] = {250, 500, 1000, 1600, 2000, 2500, 3150, 4000};
  struct Case {
    const char* what;
    std::function<void()> before;
  } cases[] = {
      {"as set", [] {}},
      {"after a reset of the controllers",
       [&] { synth_.StreamEvent(stream_, 0, kEventResetControllers, 0); }},
      {"at another rate and back",
       [&] {
         EXPECT_TRUE(synth_.StreamSetRate(stream_, 48000));
         EXPECT_TRUE(synth_.StreamSetRate(stream_, kRate));
       }},
  };
  double firstPlain = 0;  // the pass band of the first case, which the others keep
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    synth_.StreamEvent(stream_, 0, kEventCutoff, 64 - 40);
    std::vector<double> gain[2];  // per band: resonance 96 and 127 over resonance 64
    std::vector<double> plain;
    for (int resonance : {64, 96, 127}) {
      synth_.StreamEvent(stream_, 0, kEventResonance, resonance);
      c.before();
      const auto out = Play(0, 60, 0.5);
      for (std::size_t b = 0; b < std::size(bands); ++b) {
        const double level = BandDb(out, kRate / 20, bands[b]);
        if (resonance == 64)
          plain.push_back(level);
        else
          gain[resonance == 127].push_back(level - plain[b]);
      }
    }
    if (&c == cases) firstPlain = plain[0];
    EXPECT_NEAR(plain[0], firstPlain, 1.0);
    for (int r : {0, 1}) {
      SCOPED_TRACE(r ? "resonance 127" : "resonance 96");
      EXPECT_NEAR(gain[r][0], 0.0, 1.0);  // 250 Hz, well below the cutoff
      const auto peak = std::max_element(gain[r].begin(), gain[r].end()) - gain[r].begin();
      EXPECT_GE(bands[peak], 1600);
      EXPECT_LE(bands[peak], 3150);
    }
    const auto top = [](const std::vector<double>& g) {
      return *std::max_element(g.begin(), g.end());
    };
    EXPECT_GT(top(gain[0]), 4.0);
    EXPECT_GT(top(gain[1]), top(gain[0]) + 3.0);
  }
}

// The first resonance a stream adds brings in the headroom while other voices sound: they keep
// their level throughout (taken at once, FluidSynth's ramps of gain and attenuation across one
// block would swell them by 8 dB there: a click). A held 441 Hz sine of the generated test font,
// its peak in every period.
TEST(ResonanceHeadroom, SoundingVoicesKeepTheirLevelWhileItComesIn) {
  test::TempDir dir;
  ASSERT_TRUE(test::Sf2Writer::Standard().Write(dir / "sine.sf2"));
  FluidSynthLayer synth;
  const SynthHandle stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
  const SynthHandle font = synth.FontInit(dir / "sine.sf2", 0);
  ASSERT_NE(font, 0u);
  FontEntry e{font, -1, 0};
  ASSERT_TRUE(synth.StreamSetFonts(stream, &e, 1));
  synth.StreamEvent(stream, 1, kEventReverb, 0);
  synth.StreamEvent(stream, 1, kEventNote, Note(69, 100));
  auto render = [&](double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
    synth.ChannelGetData(stream, out.data(), static_cast<std::uint32_t>(out.size() * 4));
    return out;
  };
  auto peaks = [](const std::vector<float>& x) {
    std::vector<double> p;
    for (std::size_t at = 0; at + 200 <= x.size(); at += 200) {
      float m = 0;
      for (std::size_t i = at; i < at + 200; i += 2) m = std::max(m, std::abs(x[i]));
      p.push_back(Db(m));
    }
    return p;
  };
  const double steady = peaks(render(0.3)).back();
  synth.StreamEvent(stream, 0, kEventResonance, 127);
  for (double p : peaks(render(0.1))) EXPECT_NEAR(p, steady, 0.2);
}

}  // namespace
}  // namespace tavik
