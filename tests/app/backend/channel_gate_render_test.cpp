// Lock, mute and solo heard through the real synthesizer layer with TimGM6mb: the engine's
// commands against renders of the same stream without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "audio/backend/fluid_synth.h"
#include "common/fixtures.h"
#include "engine/engine.h"

namespace tavik::test {
namespace {

constexpr const char* kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr std::uint32_t kRate = 44100;

// One engine on one stream of the real synthesizer, as the program wires them.
struct Rig {
  FluidSynthLayer synth;
  Engine e;
  SynthHandle stream = 0;

  bool Open() {
    stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
    const SynthHandle font = synth.FontInit(kTimGM, 0);
    if (!stream || !font) return false;
    FontEntry entry{font, -1, 0};
    if (!synth.StreamSetFonts(stream, &entry, 1)) return false;
    e.synth = &synth;
    e.SynthStream = stream;
    e.LastChannel = 15;
    ResetChannels(e, -1, true);
    return true;
  }
  void Midi(int status, int d1, int d2 = 0) {
    MidiInputCallback(e, kMimData, 0, static_cast<std::uint32_t>(status | d1 << 8 | d2 << 16),
                      nullptr);
  }
  std::vector<float> Render(double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
    const auto bytes = static_cast<std::uint32_t>(out.size() * sizeof(float));
    EXPECT_EQ(synth.ChannelGetData(stream, out.data(), bytes), static_cast<int>(bytes));
    return out;
  }
};

double MaxDiff(const std::vector<float>& a, const std::vector<float>& b) {
  double m = a.size() == b.size() ? 0.0 : 1e9;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    m = std::max(m, static_cast<double>(std::abs(a[i] - b[i])));
  return m;
}

double Rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  double s = 0;
  for (std::size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
  return to > from ? std::sqrt(s / double(to - from)) : 0.0;
}

// The largest step between neighbouring frames of the left side, over [from, to) frames.
double MaxStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double m = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    m = std::max(m, static_cast<double>(std::abs(x[2 * i] - x[2 * (i - 1)])));
  return m;
}

// Runs `play` on a fresh rig and renders a second.
std::vector<float> Play(const std::function<void(Rig&)>& play) {
  auto rig = std::make_unique<Rig>();
  if (!rig->Open()) {
    ADD_FAILURE() << "cannot open the synthesizer with " << kTimGM;
    return {};
  }
  play(*rig);
  return rig->Render(1.0);
}

class ChannelGateRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kTimGM)) TAVIK_MISSING_FIXTURE(kTimGM << " is not installed");
  }
};

TEST_F(ChannelGateRender, LockedChannelSoundsAsIfTheProgramChangeNeverCame) {
  auto song = [](bool lock, bool change) {
    return Play([=](Rig& r) {
      r.Midi(0xC0, 0);
      if (lock) SetChannelLock(r.e, 0, true);
      if (change) {
        r.Midi(0xB0, 0, 0);
        r.Midi(0xC0, 40);  // violin
      }
      r.Midi(0x90, 60, 100);
    });
  };
  const auto piano = song(false, false);
  ASSERT_GT(Rms(piano), 1e-3);
  EXPECT_LT(MaxDiff(song(true, true), piano), 1e-6);
  EXPECT_GT(MaxDiff(song(false, true), piano), 1e-2);  // the change is heard when unlocked
}

TEST_F(ChannelGateRender, MutedChannelAddsNothingEvenThroughFullEffectSends) {
  // Channel 1 with reverb and chorus sends at 127; channel 0 plays beside it.
  auto song = [](bool channel1Note, bool mute) {
    return Play([=](Rig& r) {
      r.Midi(0xB1, 91, 127);
      r.Midi(0xB1, 93, 127);
      r.Midi(0xC1, 48);  // strings
      if (mute) SetChannelMute(r.e, 1, true);
      r.Midi(0x90, 60, 100);
      if (channel1Note) r.Midi(0x91, 67, 120);
    });
  };
  const auto alone = song(false, false);
  const auto both = song(true, false);
  ASSERT_GT(MaxDiff(both, alone), 1e-2);
  EXPECT_LT(MaxDiff(song(true, true), alone), 1e-6);
}

TEST_F(ChannelGateRender, SoloOnTwoChannelsPlaysThoseTwoOnly) {
  auto song = [](bool solo, bool note1) {
    return Play([=](Rig& r) {
      r.Midi(0xC1, 40);
      r.Midi(0xC2, 73);
      if (solo) {
        SetChannelSolo(r.e, 0, true);
        SetChannelSolo(r.e, 2, true);
      }
      r.Midi(0x90, 60, 100);
      if (note1) r.Midi(0x91, 64, 100);
      r.Midi(0x92, 72, 100);
    });
  };
  const auto withoutOne = song(false, false);
  ASSERT_GT(MaxDiff(song(false, true), withoutOne), 1e-2);
  EXPECT_LT(MaxDiff(song(true, true), withoutOne), 1e-6);
}

TEST_F(ChannelGateRender, UnmuteMidNotePlaysTheNoteOnWithoutAClick) {
  Rig r;
  ASSERT_TRUE(r.Open());
  r.Midi(0xC0, 48);  // strings: a held, steady note
  SetChannelMute(r.e, 0, true);
  r.Midi(0x90, 60, 110);
  const auto muted = r.Render(0.5);
  EXPECT_LT(Rms(muted), 1e-7);
  SetChannelMute(r.e, 0, false);
  const auto on = r.Render(0.5);
  const std::size_t frames = on.size() / 2;
  EXPECT_GT(Rms(on, frames, 2 * frames), 1e-3);  // the second half: the note plays on
  // The gain rises in a ramp: no step right after the unmute larger than the note's own.
  EXPECT_LE(MaxStep(on, 0, 2048), 1.5 * MaxStep(on, frames / 2, frames) + 1e-6);
  EXPECT_GT(r.synth.ChannelGetAttribute(r.synth.StreamGetChannel(r.stream, 0), kAttribChannelLevel),
            0.0f);
}

}  // namespace
}  // namespace tavik::test
