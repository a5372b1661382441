// The FluidSynth layer rendering real soundfonts: generated test fonts (a sine and a square
// wave) and TimGM6mb; the checks measure the rendered audio.
#include "audio/backend/fluid_synth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "audio/backend/fluid_effects.h"
#include "common/fixtures.h"
#include "common/sf2_writer.h"
#include "common/temp_dir.h"

namespace tavik {
namespace {

using test::Sf2Writer;

// At this rate the 441 Hz that key 69 is expected to give has a period of exactly 100 frames,
// which is why the pitch checks use 441 and not the usual 440.
constexpr std::uint32_t kRate = 44100;
constexpr const char* kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Packs a key into the low byte and a second value into the next one, so Note(69, 100) is 69 +
// 25600 = 25669. A velocity of 0 ends the note. The drum pan and drum level events take the same
// layout, with the pan or level in place of the velocity.
std::uint32_t Note(int key, int vel) { return static_cast<std::uint32_t>(key + vel * 256); }

struct Level {
  double left = 0, right = 0;
  // Adds the sides as powers, so a signal at 0.707 on both sides and one at 1.0 on a single side
  // both total about 1.0.
  double Total() const { return std::sqrt(left * left + right * right); }
};

// Takes interleaved stereo samples; `from` counts frames, not floats, so the loop starts at index
// from * 2. Skipping 4410 frames of a 13230-frame render measures the remaining 8820.
Level Rms(const std::vector<float>& x, std::size_t from = 0) {
  double l = 0, r = 0;
  std::size_t n = 0;
  for (std::size_t i = from * 2; i + 1 < x.size(); i += 2, ++n) {
    l += x[i] * x[i];
    r += x[i + 1] * x[i + 1];
  }
  // Nothing lies past `from`: the zero level is returned here because the division below would
  // give NaN.
  if (n == 0) return {};
  return {std::sqrt(l / n), std::sqrt(r / n)};
}

// Frequency of the left channel from its rising zero crossings.
double Frequency(const std::vector<float>& x, std::size_t from, std::uint32_t rate = kRate) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  // Each step compares a frame with the one before it, so the scan begins one frame after `from`
  // to stay inside the measured part.
  for (std::size_t i = from + 1; i < x.size() / 2; ++i)
    if (x[2 * (i - 1)] <= 0 && x[2 * i] > 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  // One crossing marks no period, and dividing by last - first would be a division by zero.
  if (crossings < 2) return 0;
  // N crossings enclose N - 1 periods. For example, 88 crossings spread over 8700 frames at 44100
  // give 87 * 44100 / 8700 = 441 Hz.
  return (crossings - 1) * double(rate) / double(last - first);
}

// Gives each test its own layer, a 16-channel float stream and the generated test font. The stream
// advances when Render pulls data from it, so a test decides exactly how much time passes between
// two events.
class FluidSynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "test.sf2";
    ASSERT_TRUE(Sf2Writer::Standard().Write(path_));
    stream_ = synth_.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
    ASSERT_NE(stream_, 0u);
    font_ = synth_.FontInit(path_, 0);
    ASSERT_NE(font_, 0u);
    // Preset -1 enters the font as a whole; an entry with a preset number of 0 or more hands over
    // just that one preset.
    FontEntry e{font_, -1, 0};
    ASSERT_TRUE(synth_.StreamSetFonts(stream_, &e, 1));
    // Dry signal only, so levels depend on the channel gains alone.
    for (int c = 0; c < 16; ++c) {
      synth_.StreamEvent(stream_, c, kEventReverb, 0);
      synth_.StreamEvent(stream_, c, kEventChorus, 0);
    }
  }

  // Pulls the next stretch of audio and expects it in full, even when the stream is silent. The
  // rate sets nothing but the length, so it has to be the stream's current rate: 0.3 s at 44100 is
  // 13230 frames, or 26460 floats and 105840 bytes.
  std::vector<float> Render(double seconds, std::uint32_t rate = kRate) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate) * 2);
    int got = synth_.ChannelGetData(stream_, out.data(),
                                    static_cast<std::uint32_t>(out.size() * sizeof(float)));
    EXPECT_EQ(got, static_cast<int>(out.size() * sizeof(float)));
    return out;
  }

  // Level of a held note on a channel, measured after the attack.
  double NoteLevel(int channel, int key) {
    synth_.StreamEvent(stream_, channel, kEventNote, Note(key, 100));
    auto out = Render(0.3);
    // Cuts the note off instead of releasing it, so that its release does not leak into the next
    // measurement.
    synth_.StreamEvent(stream_, channel, kEventSoundOff, 0);
    // Gives the cut time to be rendered; without this the next call could still find the old voice
    // sounding.
    Render(0.05);
    // Leaves out the first 0.1 s, 4410 frames, and measures the 0.2 s after it.
    return Rms(out, kRate / 10).Total();
  }

  // Members are destroyed in reverse order, so the layer goes before the directory that holds its
  // font file.
  test::TempDir dir_;
  std::string path_;
  FluidSynthLayer synth_;
  SynthHandle stream_ = 0, font_ = 0;
};

TEST_F(FluidSynthTest, NoteSoundsAtItsPitchAndStopsAfterRelease) {
  synth_.StreamEvent(stream_, 0, kEventNote, Note(69, 100));
  auto on = Render(0.3);
  EXPECT_GT(Rms(on, kRate / 10).Total(), 0.01);
  EXPECT_NEAR(Frequency(on, kRate / 10), 441.0, 3.0);
  EXPECT_GE(synth_.ChannelGetAttribute(stream_, kAttribVoicesActive), 1.0f);

  synth_.StreamEvent(stream_, 0, kEventNote, Note(69, 0));
  auto off = Render(1.5);  // release is 0.5 s
  // Skips the first 44100 frames, one second, and measures the last half second, well past the end
  // of the release.
  EXPECT_LT(Rms(off, kRate).Total(), 1e-4);
  EXPECT_EQ(synth_.ChannelGetAttribute(stream_, kAttribVoicesActive), 0.0f);
}

TEST_F(FluidSynthTest, MonoModeKeepsOneNotePerChannel) {
  // Plays two different keys on one channel and returns the voices left. It cuts them off before
  // it returns, so the second call counts from zero again.
  auto voicesAfterTwoNotes = [&](std::uint32_t mode) {
    synth_.StreamEvent(stream_, 2, kEventMode, mode);
    synth_.StreamEvent(stream_, 2, kEventNote, Note(60, 100));
    synth_.StreamEvent(stream_, 2, kEventNote, Note(64, 100));
    // The count is read after some audio has been rendered, which gives the first note time to end
    // in mono mode.
    Render(0.05);
    float voices = synth_.ChannelGetAttribute(stream_, kAttribVoicesActive);
    synth_.StreamEvent(stream_, 2, kEventSoundOff, 0);
    Render(0.05);
    return voices;
  };
  EXPECT_EQ(voicesAfterTwoNotes(1), 1.0f);
  EXPECT_EQ(voicesAfterTwoNotes(0), 2.0f);
}

TEST_F(FluidSynthTest, TransposeShiftsMelodicNotesAndTheirEnds) {
  // 100 stands for no transposition, so 112 is 12 semitones up: key 57 sounds as key 69, at 441
  // Hz.
  synth_.StreamEvent(stream_, 0, kEventTranspose, 112);
  synth_.StreamEvent(stream_, 0, kEventNote, Note(57, 100));
  auto on = Render(0.3);
  EXPECT_NEAR(Frequency(on, kRate / 10), 441.0, 3.0);
  // The note end reaches the transposed key even if the transpose changed meanwhile.
  synth_.StreamEvent(stream_, 0, kEventTranspose, 100);
  synth_.StreamEvent(stream_, 0, kEventNote, Note(57, 0));
  // A note-off sent to key 57 + 0 instead of 57 + 12 would leave key 69 sounding, and this level
  // would stay up.
  EXPECT_LT(Rms(Render(1.5), kRate).Total(), 1e-4);
}

// The output's device changed its rate: the stream plays on at the new one at the same pitch,
// its channels keep their settings and its effects theirs (the band still peaks where it was
// set), and a held note sounds on and ends with its note-off.
TEST_F(FluidSynthTest, NewRateKeepsPitchSettingsEffectsAndHeldNotes) {
  constexpr std::uint32_t kNewRate = 48000;
  const SynthHandle eq = synth_.ChannelSetFX(stream_, kFxParamEq, 0);
  // Centre frequency first and gain in dB last. The band sits on the 882 Hz the note will have, so
  // the measured level depends on the band staying there.
  const float boost[3] = {882, 6, 6};
  ASSERT_TRUE(synth_.FXSetParameters(eq, boost, 3));
  // 64 is the centre of the coarse tune, so 76 raises the note by 12 semitones and doubles 441 Hz
  // to 882 Hz.
  synth_.StreamEvent(stream_, 0, kEventCoarseTune, 64 + 12);  // an octave up: 882 Hz
  synth_.StreamEvent(stream_, 0, kEventVolume, 70);
  synth_.StreamEvent(stream_, 0, kEventNote, Note(69, 100));
  const auto before = Render(0.3);
  ASSERT_NEAR(Frequency(before, kRate / 10), 882.0, 6.0);

  // A rate of 1000 is refused. The stream has to remain usable after it, since the valid change
  // follows on the same handle.
  EXPECT_FALSE(synth_.StreamSetRate(stream_, 1000));
  ASSERT_TRUE(synth_.StreamSetRate(stream_, kNewRate));
  EXPECT_EQ(synth_.StreamGetEvent(stream_, 0, kEventCoarseTune), 76u);
  EXPECT_EQ(synth_.StreamGetEvent(stream_, 0, kEventVolume), 70u);
  float got[3] = {};
  ASSERT_TRUE(synth_.FXGetParameters(eq, got, 3));
  EXPECT_EQ(got[0], 882);
  EXPECT_EQ(got[2], 6);
  // The note was never restarted: this is the one begun before the change, now rendered as 14400
  // frames at 48000.
  const auto after = Render(0.3, kNewRate);
  EXPECT_NEAR(Frequency(after, kNewRate / 10, kNewRate), 882.0, 6.0);
  const double was = Rms(before, kRate / 10).Total();
  // A lost 6 dB boost would bring the level down to about half and a lost volume setting would
  // shift it too; both lie far outside the 3% allowed.
  EXPECT_NEAR(Rms(after, kNewRate / 10).Total(), was, 0.03 * was);

  synth_.StreamEvent(stream_, 0, kEventNote, Note(69, 0));
  EXPECT_LT(Rms(Render(1.5, kNewRate), kNewRate).Total(), 1e-4);
}

// A processor that records the energy of what passes through it and can silence it.
struct Probe {
  std::atomic<double> energy{0};
  bool silence = false;
  // Static, so it can be passed as a plain function pointer; the probe comes back through `user`.
  // The probe must therefore stay alive for as long as the stream is rendered with it attached.
  static void Proc(SynthHandle, SynthHandle, void* buffer, std::uint32_t bytes, void* user) {
    auto* p = static_cast<Probe*>(user);
    auto* x = static_cast<float*>(buffer);
    double e = 0;
    // Counts floats, not frames, so the energy covers both sides together.
    for (std::uint32_t i = 0; i < bytes / sizeof(float); ++i) {
      // Measured before the sample is cleared, so a silencing probe still reports what reached it.
      e += double(x[i]) * x[i];
      if (p->silence) x[i] = 0;
    }
    // Adds up over successive calls; a test that wants the energy of one stretch has to set it to
    // 0 first.
    p->energy = p->energy + e;
  }
};

TEST_F(FluidSynthTest, EachChannelOutputHoldsOnlyItsOwnChannel) {
  Probe probe[3];
  for (int c = 0; c < 3; ++c) {
    SynthHandle ch = synth_.StreamGetChannel(stream_, c);
    ASSERT_NE(ch, 0u);
    // The processor is attached to the handle of a single channel, not to the stream, so it sees
    // that channel before the mix.
    ASSERT_NE(synth_.ChannelSetDSP(ch, &Probe::Proc, &probe[c], 0), 0u);
  }
  synth_.StreamEvent(stream_, 1, kEventNote, Note(69, 100));
  Render(0.2);
  // Compared with exactly 0, so even the faintest signal spilling over from channel 1 fails.
  EXPECT_EQ(probe[0].energy, 0.0);
  EXPECT_GT(probe[1].energy, 1.0);
  EXPECT_EQ(probe[2].energy, 0.0);

  // What a channel processor does reaches the mix: silencing channel 1 silences the stream.
  probe[1].silence = true;
  // The note on channel 1 is still held, so the silence comes from the probe and not from a note
  // that ended.
  auto out = Render(0.1);
  EXPECT_LT(Rms(out).Total(), 1e-6);
}

// Per-channel outputs: each tapped channel carries its own signal after its processors, and
// without reverb and chorus the channels add up to the mix; a block offset fills the right part.
TEST_F(FluidSynthTest, ChannelTapCarriesEachChannelAfterItsProcessors) {
  constexpr std::size_t kFrames = 4096;  // more than one internal block
  std::vector<float> buf[4][2];
  Synth::ChannelTap tap;
  // Taps the first four of the stream's 16 channels. The notes are played within these four, so
  // their sum can be compared with the whole mix.
  tap.count = 4;
  for (int c = 0; c < 4; ++c)
    for (int side = 0; side < 2; ++side) {
      buf[c][side].assign(kFrames, -7.0f);  // anything not written stays visible
      (side ? tap.right : tap.left)[c] = buf[c][side].data();
    }
  ASSERT_TRUE(synth_.StreamSetChannelTap(stream_, &tap));
  Probe mute;
  // Channel 3 gets a note as well as this probe, so its tap can be silent only if it is taken
  // after the processor.
  mute.silence = true;
  ASSERT_NE(synth_.ChannelSetDSP(synth_.StreamGetChannel(stream_, 3), &Probe::Proc, &mute, 0), 0u);
  synth_.StreamEvent(stream_, 2, kEventNote, Note(69, 100));
  synth_.StreamEvent(stream_, 3, kEventNote, Note(72, 100));
  std::vector<float> mix(kFrames * 2);
  ASSERT_EQ(synth_.ChannelGetData(stream_, mix.data(), mix.size() * sizeof(float)),
            static_cast<int>(mix.size() * sizeof(float)));

  double e[4] = {}, diff = 0, total = 0;
  for (std::size_t i = 0; i < kFrames; ++i) {
    float sum[2] = {0, 0};
    for (int c = 0; c < 4; ++c)
      for (int side = 0; side < 2; ++side) {
        const float v = buf[c][side][i];
        // The marker -7 would show up wherever a block was written at the wrong offset or not at
        // all.
        ASSERT_NE(v, -7.0f) << "channel " << c << " frame " << i << " not written";
        e[c] += double(v) * v;
        sum[side] += v;
      }
    for (int side = 0; side < 2; ++side) {
      // Absolute differences are summed so that errors of opposite sign cannot cancel; the limit
      // below is one thousandth of the mix's own sum.
      diff += std::abs(sum[side] - mix[2 * i + side]);
      total += std::abs(mix[2 * i + side]);
    }
  }
  EXPECT_EQ(e[0], 0.0);
  EXPECT_EQ(e[1], 0.0);
  EXPECT_GT(e[2], 1.0);  // channel 3 of the MIDI numbering
  EXPECT_EQ(e[3], 0.0);  // silenced by its own processor
  EXPECT_GT(total, 1.0);
  EXPECT_LT(diff, 1e-3 * total);

  // Without the tap nothing more is written.
  ASSERT_TRUE(synth_.StreamSetChannelTap(stream_, nullptr));
  // Refilling to the same size keeps the vector's storage, so the address given to the tap earlier
  // is still the one being watched.
  buf[2][0].assign(kFrames, -7.0f);
  Render(0.05);
  EXPECT_EQ(buf[2][0][0], -7.0f);
}

TEST_F(FluidSynthTest, StreamProcessorsRunInPriorityOrderOnTheMix) {
  // Static because the processors are lambdas without captures, which is what lets them convert to
  // function pointers.
  static std::vector<int> order;
  // A static survives the test, so a repeated run in one process would otherwise start with old
  // entries.
  order.clear();
  auto first = [](SynthHandle, SynthHandle, void*, std::uint32_t, void*) { order.push_back(1); };
  auto second = [](SynthHandle, SynthHandle, void*, std::uint32_t, void*) { order.push_back(2); };
  auto third = [](SynthHandle, SynthHandle, void*, std::uint32_t, void*) { order.push_back(3); };
  // Registered in the order 5, -2, 10 but expected to run as 10, 5, -2: the highest priority goes
  // first, whatever the order of registration.
  synth_.ChannelSetDSP(stream_, second, nullptr, 5);
  SynthHandle d3 = synth_.ChannelSetDSP(stream_, third, nullptr, -2);
  synth_.ChannelSetDSP(stream_, first, nullptr, 10);
  std::vector<float> buf(128 * 2);
  synth_.ChannelGetData(stream_, buf.data(), buf.size() * sizeof(float));
  // The exact match also requires each processor to run just once for this request of 128 frames.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  order.clear();
  EXPECT_TRUE(synth_.ChannelRemoveDSP(stream_, d3));
  // The handle ended with the first removal, so a second one reports failure.
  EXPECT_FALSE(synth_.ChannelRemoveDSP(stream_, d3));
  synth_.ChannelGetData(stream_, buf.data(), buf.size() * sizeof(float));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(FluidSynthTest, LibraryEffectsTakeAndReportTheirParameters) {
  SynthHandle eq = synth_.ChannelSetFX(stream_, kFxParamEq, 0);
  SynthHandle rev = synth_.ChannelSetFX(stream_, kFxReverb, 1);
  ASSERT_NE(eq, 0u);
  ASSERT_NE(rev, 0u);
  // An unknown effect type gives handle 0 and adds nothing.
  EXPECT_EQ(synth_.ChannelSetFX(stream_, 99, 0), 0u);
  const float eqp[3] = {1000, 12, 6};
  const float revp[4] = {0, -10, 1200, 0.1f};
  EXPECT_TRUE(synth_.FXSetParameters(eq, eqp, 3));
  EXPECT_TRUE(synth_.FXSetParameters(rev, revp, 4));
  float got[4] = {};
  EXPECT_TRUE(synth_.FXGetParameters(eq, got, 3));
  EXPECT_EQ(got[0], 1000);
  EXPECT_EQ(got[2], 6);
  EXPECT_TRUE(synth_.FXGetParameters(rev, got, 4));
  EXPECT_EQ(got[2], 1200);
  // The count has to match the effect: the equalizer takes three values, so two are refused.
  EXPECT_FALSE(synth_.FXSetParameters(eq, eqp, 2));

  // A +6 dB band at the note's frequency raises its level by 6 dB.
  EXPECT_TRUE(synth_.ChannelRemoveFX(stream_, rev));
  // Gain 0 leaves the band in place without effect, so both measurements run through the same
  // chain and differ in the gain alone.
  const float flat[3] = {441, 6, 0};
  synth_.FXSetParameters(eq, flat, 3);
  double before = NoteLevel(0, 69);
  const float at441[3] = {441, 6, 6};
  synth_.FXSetParameters(eq, at441, 3);
  double after = NoteLevel(0, 69);
  // 6 dB is a factor of about 2.0 in amplitude; the tolerance accepts ratios from roughly 1.95 to
  // 2.04.
  EXPECT_NEAR(20 * std::log10(after / before), 6.0, 0.2);
  EXPECT_TRUE(synth_.ChannelRemoveFX(stream_, eq));
  // Removing the effect ends its handle, so later settings on it are refused.
  EXPECT_FALSE(synth_.FXSetParameters(eq, eqp, 3));
}

TEST_F(FluidSynthTest, DrumKeyPanMovesTheDrumNote) {
  // In order: the pan of key 38 stays set for the cases after it.
  struct Case {
    const char* what;
    int pan;   // drum pan sent for key 38 first, -1 for none
    int key;   // the note played
    int skip;  // frames left out of the measurement
    int side;  // -1 hard left, 0 centre, 1 hard right
  } cases[] = {
      {"the kit's own position", -1, 38, kRate / 20, 0},
      {"hard left, from the first sample", 1, 38, 0, -1},
      {"hard right, from the first sample", 127, 38, 0, 1},
      {"another key keeps the kit's position", -1, 39, kRate / 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lets the previous case's sound-off be rendered before the next note starts.
    Render(0.01);
    // Sent before the note, since the hard left and right cases require the pan to hold from the
    // note's first sample.
    if (c.pan >= 0) synth_.StreamEvent(stream_, 9, kEventDrumPan, Note(38, c.pan));
    synth_.StreamEvent(stream_, 9, kEventNote, Note(c.key, 100));
    // The hard-panned cases skip nothing, so a pan that slid over from the centre would leave
    // sound on the wrong side and fail. The centred ones skip 2205 frames, 50 ms.
    const Level l = Rms(Render(0.2), c.skip);
    synth_.StreamEvent(stream_, 9, kEventSoundOff, 0);
    if (c.side == 0) {
      EXPECT_NEAR(l.left / l.right, 1.0, 0.05);
    } else if (c.side < 0) {
      // A factor of 50 is about 34 dB between the sides.
      EXPECT_GT(l.left, 50 * l.right);
    } else {
      EXPECT_GT(l.right, 50 * l.left);
    }
  }
}

TEST_F(FluidSynthTest, DrumKeyLevelScalesOnlyThatKey) {
  double full = NoteLevel(9, 40);
  synth_.StreamEvent(stream_, 9, kEventDrumLevel, Note(40, 64));
  double half = NoteLevel(9, 40);
  EXPECT_LT(half, full * 0.8);
  // Key 41 is compared with the full level of key 40, which relies on the two keys being equally
  // loud in the test kit.
  EXPECT_NEAR(NoteLevel(9, 41), full, full * 0.02);
}

TEST_F(FluidSynthTest, MixLevelAndFontVolumeScaleTheChannelLevel) {
  // Measured with the default mix level and font volume; the ratios below are relative to it.
  const double base = NoteLevel(0, 69);
  ASSERT_GT(base, 0.01);
  struct Case {
    std::uint32_t mix;
    float fontVolume;
    double ratio;
  };
  // The expected ratio is mix / 100 * fontVolume, so 150 with 0.5 gives 0.75. Each case sets both
  // values because they stay in force from one case to the next.
  for (const Case& c : {Case{50, 1.0f, 0.5}, Case{200, 1.0f, 2.0}, Case{100, 0.25f, 0.25},
                        Case{150, 0.5f, 0.75}, Case{0, 1.0f, 0.0}}) {
    synth_.StreamEvent(stream_, 0, kEventMixLevel, c.mix);
    synth_.FontSetVolume(font_, c.fontVolume);
    EXPECT_NEAR(NoteLevel(0, 69) / base, c.ratio, 0.01)
        << "mix " << c.mix << " volume " << c.fontVolume;
  }
  // Reads back the 0 of the last case, which must be reported as set and not replaced by a
  // default.
  EXPECT_EQ(synth_.StreamGetEvent(stream_, 0, kEventMixLevel), 0u);
}

TEST_F(FluidSynthTest, MasterVolumeZeroIsSilenceAndScalesInBetween) {
  const double base = NoteLevel(0, 69);
  synth_.StreamEvent(stream_, 0, kEventMasterVolume, 0);
  synth_.StreamEvent(stream_, 0, kEventNote, Note(69, 100));
  Render(0.01);  // the gain glides to its new value over one block
  // The note is sounding at this point, so exact zero shows that the master volume removes it
  // completely.
  EXPECT_EQ(Rms(Render(0.3)).Total(), 0.0);
  synth_.StreamEvent(stream_, 0, kEventSoundOff, 0);
  // The scale ends at 16383; the integer division gives 4095, which is 0.24996 of full and so well
  // within the tolerance around 0.25.
  synth_.StreamEvent(stream_, 0, kEventMasterVolume, 16383 / 4);
  EXPECT_NEAR(NoteLevel(0, 69) / base, 0.25, 0.01);
}

TEST_F(FluidSynthTest, ReverbAndChorusMacrosSetValuesThatReadBack) {
  // The effect values read here are asked for through channel 0, the channel their events are sent
  // on.
  auto get = [&](std::uint32_t e) { return synth_.StreamGetEvent(stream_, 0, e); };
  // A new stream starts from the effect pages' defaults.
  const std::pair<std::uint32_t, std::uint32_t> defaults[] = {
      {kEventReverbLevel, 100},    {kEventReverbTime, 2100},   {kEventReverbDelay, 171},
      {kEventReverbHighCut, 90},   {kEventReverbLowCut, 2000}, {kEventChorusLevel, 100},
      {kEventChorusDelay, 171},    {kEventChorusDepth, 49},    {kEventChorusRate, 25},
      {kEventChorusFeedback, 100}, {kEventChorusToReverb, 0}};
  for (const auto& [event, value] : defaults) EXPECT_EQ(get(event), value) << "event " << event;

  // Every macro of the preset lists is known: GS 0x8000 + number, XG type MSB * 256 + LSB.
  for (std::uint32_t v :
       {0x0u, 0x8000u, 0x8001u, 0x8002u, 0x8003u, 0x8004u, 0x8005u, 0x0100u, 0x0101u, 0x0200u,
        0x0201u, 0x0202u, 0x0300u, 0x0301u, 0x0400u, 0x1000u, 0x1100u, 0x1300u})
    EXPECT_NE(FindReverbMacro(v), nullptr) << std::hex << v;
  for (std::uint32_t v :
       {0x0u,    0x8000u, 0x8001u, 0x8002u, 0x8003u, 0x8004u, 0x8005u, 0x8006u, 0x8007u, 0x4100u,
        0x4101u, 0x4102u, 0x4108u, 0x4200u, 0x4201u, 0x4202u, 0x4208u, 0x4300u, 0x4301u, 0x4308u})
    EXPECT_NE(FindChorusMacro(v), nullptr) << std::hex << v;

  // A macro sets its values, which read back as they are (written out here, so a changed table
  // shows as a failure).
  struct ReverbCase {
    std::uint32_t macro, level, time, delay, highCut, lowCut;
  } reverbs[] = {{0x8000, 100, 800, 30, 3000, 2000},
                 {0x8003, 100, 2400, 171, 1500, 2000},
                 {0x8005, 100, 1900, 10, 300, 3000},
                 {0x0101, 100, 2900, 160, 2000, 1000},
                 {0x1300, 110, 1100, 150, 4000, 600}};
  for (const ReverbCase& c : reverbs) {
    // The cases run on one stream, so each macro has to replace the five values left by the one
    // before it.
    synth_.StreamEvent(stream_, 0, kEventReverbMacro, c.macro);
    EXPECT_EQ(get(kEventReverbLevel), c.level) << c.macro;
    EXPECT_EQ(get(kEventReverbTime), c.time) << c.macro;
    EXPECT_EQ(get(kEventReverbDelay), c.delay) << c.macro;
    EXPECT_EQ(get(kEventReverbHighCut), c.highCut) << c.macro;
    EXPECT_EQ(get(kEventReverbLowCut), c.lowCut) << c.macro;
  }
  struct ChorusCase {
    std::uint32_t macro, level, delay, depth, rate, feedback, toReverb;
  } choruses[] = {{0x8002, 100, 80, 55, 4, 108, 0},
                  {0x8005, 100, 10, 20, 3, 180, 0},
                  {0x4100, 100, 70, 60, 5, 106, 0},
                  {0x4308, 100, 15, 40, 3, 150, 0}};
  for (const ChorusCase& c : choruses) {
    synth_.StreamEvent(stream_, 0, kEventChorusMacro, c.macro);
    EXPECT_EQ(get(kEventChorusLevel), c.level) << c.macro;
    EXPECT_EQ(get(kEventChorusDelay), c.delay) << c.macro;
    EXPECT_EQ(get(kEventChorusDepth), c.depth) << c.macro;
    EXPECT_EQ(get(kEventChorusRate), c.rate) << c.macro;
    EXPECT_EQ(get(kEventChorusFeedback), c.feedback) << c.macro;
    EXPECT_EQ(get(kEventChorusToReverb), c.toReverb) << c.macro;
  }
  // Off silences the return; an unknown macro changes nothing.
  synth_.StreamEvent(stream_, 0, kEventReverbMacro, 0);
  EXPECT_EQ(get(kEventReverbLevel), 0u);
  // Sets a level different from the 0 left by the off macro, so that a change by the unknown macro
  // would be noticed.
  synth_.StreamEvent(stream_, 0, kEventReverbLevel, 120);
  synth_.StreamEvent(stream_, 0, kEventReverbMacro, 0x7777);
  EXPECT_EQ(get(kEventReverbLevel), 120u);
  // Parameter events are kept within their ranges.
  synth_.StreamEvent(stream_, 0, kEventReverbTime, 99999);
  // 99999 is kept as the upper limit, 6000, and not dropped: the value read back is the clamped
  // one.
  EXPECT_EQ(get(kEventReverbTime), 6000u);
  synth_.StreamEvent(stream_, 0, kEventChorusRate, 40);
  EXPECT_EQ(get(kEventChorusRate), 40u);
}

TEST_F(FluidSynthTest, ReverbReturnIsAddedAfterTheChannelsAndFollowsItsLevel) {
  Probe probe;
  synth_.ChannelSetDSP(synth_.StreamGetChannel(stream_, 0), &Probe::Proc, &probe, 0);
  // The fixture set this channel's reverb send to 0, so the test has to open it again.
  synth_.StreamEvent(stream_, 0, kEventReverb, 127);
  synth_.StreamEvent(stream_, 0, kEventReverbMacro, 0x8004);  // GS Hall 2
  synth_.StreamEvent(stream_, 0, kEventNote, Note(69, 100));
  Render(0.3);
  synth_.StreamEvent(stream_, 0, kEventSoundOff, 0);
  // Renders the last of the cut note; the probe is cleared after this, so that what it then counts
  // belongs to the tail alone.
  Render(0.02);
  probe.energy = 0;
  auto tail = Render(0.5);
  EXPECT_EQ(probe.energy, 0.0);        // the channel's own output is silent ...
  EXPECT_GT(Rms(tail).Total(), 1e-3);  // ... while the mix still carries the reverb
  synth_.StreamEvent(stream_, 0, kEventReverbLevel, 0);
  // Leaves a short stretch for the new level to take effect before exact silence is demanded.
  Render(0.01);
  EXPECT_EQ(Rms(Render(0.2)).Total(), 0.0);
}

TEST_F(FluidSynthTest, ChorusToReverbLeavesAReverbTailOfTheChorus) {
  // Returns the level left 0.1 s after a chorused note is cut. The channel's own reverb send is
  // still at the 0 from SetUp, so reverb can be reached only by way of the chorus.
  auto tail = [&](std::uint32_t toReverb) {
    synth_.StreamEvent(stream_, 0, kEventChorusToReverb, toReverb);
    synth_.StreamEvent(stream_, 0, kEventChorus, 127);
    synth_.StreamEvent(stream_, 0, kEventNote, Note(69, 100));
    Render(0.3);
    synth_.StreamEvent(stream_, 0, kEventSoundOff, 0);
    Render(0.1);  // the chorus itself dies away within its delay
    double level = Rms(Render(0.2)).Total();
    // Lets the tail die away so that the next call does not measure the remains of this one.
    Render(3.0);
    return level;
  };
  // Initialised from left to right, so the run without the send comes first and no reverb tail
  // precedes it.
  double without = tail(0), with = tail(200);
  EXPECT_LT(without, 1e-4);
  EXPECT_GT(with, 1e-3);
  EXPECT_EQ(synth_.StreamGetEvent(stream_, 0, kEventChorusToReverb), 200u);
}

TEST_F(FluidSynthTest, SixteenBitStreamsRenderIntegers) {
  // Without the float flag the stream delivers 16-bit integers. It has 32 channels, which makes
  // channel 20 below valid.
  SynthHandle s16 = synth_.StreamCreate(32, kStreamDecode, kRate);
  ASSERT_NE(s16, 0u);
  FontEntry e{font_, -1, 0};
  synth_.StreamSetFonts(s16, &e, 1);
  synth_.StreamEvent(s16, 20, kEventNote, Note(69, 127));
  std::vector<std::int16_t> buf(4410 * 2);
  // Lengths are in bytes: 4410 frames * 2 sides * 2 bytes = 17640.
  EXPECT_EQ(synth_.ChannelGetData(s16, buf.data(), buf.size() * 2), int(buf.size() * 2));
  int peak = 0;
  for (auto v : buf) peak = std::max(peak, std::abs(int(v)));
  // 300 is a little under 1% of full scale, enough to tell a note from silence.
  EXPECT_GT(peak, 300);
  synth_.StreamFree(s16);
  // A freed stream is reported with -1, which cannot be mistaken for a length of 0, and the reason
  // is left in the error code.
  EXPECT_EQ(synth_.ChannelGetData(s16, buf.data(), buf.size() * 2), -1);
  EXPECT_EQ(synth_.ErrorGetCode(), kSynthErrorHandle);
}

TEST_F(FluidSynthTest, StreamCreationChecksItsArguments) {
  EXPECT_EQ(synth_.StreamCreate(24, 0, kRate), 0u);
  EXPECT_EQ(synth_.StreamCreate(16, 0, 100), 0u);
  EXPECT_EQ(synth_.ErrorGetCode(), kSynthErrorParam);
  // Channels count from 0, so 16 is the first one past the end.
  EXPECT_EQ(synth_.StreamGetChannel(stream_, 16), 0u);
}

// --- Fonts ---

TEST_F(FluidSynthTest, FontInfoAndPresetNames) {
  FontInfo info;
  ASSERT_TRUE(synth_.FontGetInfo(font_, &info));
  EXPECT_EQ(info.name, "Tavik test font");
  EXPECT_EQ(info.presets, 4u);
  // Two samples of 2000 frames, each followed by the 46 zero frames the SoundFont format asks for,
  // at 2 bytes a frame: 2046 * 2 * 2 = 8184 bytes.
  EXPECT_EQ(info.sampleBytes, (2000u + 46u) * 2u * 2u);
  std::string name;
  EXPECT_TRUE(synth_.FontGetPreset(font_, 16, 0, &name));
  EXPECT_EQ(name, "Square Organ");
  // The program comes before the bank here; drum kits are in bank 128.
  EXPECT_TRUE(synth_.FontGetPreset(font_, 0, 128, &name));
  EXPECT_EQ(name, "Test Kit");
  EXPECT_FALSE(synth_.FontGetPreset(font_, 1, 0, &name));
  // Program -1 asks whether the bank holds any preset at all, and no name is wanted, so the last
  // argument may be null.
  EXPECT_TRUE(synth_.FontGetPreset(font_, -1, 8, nullptr));
  EXPECT_FALSE(synth_.FontGetPreset(font_, -1, 9, nullptr));
  EXPECT_FALSE(synth_.FontGetPreset(font_, 0, 200, nullptr));
}

TEST_F(FluidSynthTest, UnopenableOrInvalidFontsGiveZero) {
  EXPECT_EQ(synth_.FontInit(dir_ / "missing.sf2", 0), 0u);
  EXPECT_EQ(synth_.ErrorGetCode(), kSynthErrorFileOpen);

  std::vector<std::uint8_t> good = Sf2Writer::Standard().Build();
  struct Bad {
    const char* what;
    std::string bytes;
  };
  std::string riffNotSf(good.begin(), good.end());
  // In a RIFF file the form type follows the four-byte tag and the four-byte size, so it is at
  // offset 8.
  riffNotSf.replace(8, 4, "WAVE");
  std::string badIndex(good.begin(), good.end());
  // Skips the chunk's four-byte name and four-byte size to reach the first byte of its data. The
  // file keeps its valid outer structure and fails on its contents alone.
  badIndex[badIndex.find("pbag") + 8] = 120;  // first preset zone index beyond the bags
  for (const Bad& b : {Bad{"empty", ""}, Bad{"text", "this is not a soundfont"},
                       Bad{"truncated", std::string(good.begin(), good.begin() + good.size() / 2)},
                       Bad{"wave", riffNotSf}, Bad{"bad index", badIndex}}) {
    // Each case overwrites the same file, so a failed load must not hold on to anything from the
    // one before.
    std::string path = dir_ / "bad.sf2";
    test::WriteBytes(path, b.bytes);
    EXPECT_EQ(synth_.FontInit(path, 0), 0u) << b.what;
    EXPECT_EQ(synth_.ErrorGetCode(), kSynthErrorFormat) << b.what;
    EXPECT_FALSE(FluidSynthLayer::LastFontError().empty());
  }
  EXPECT_EQ(synth_.FontInit(dir_.path(), 0), 0u);  // a folder
  // A handle that was never given out is refused with the handle error.
  EXPECT_FALSE(synth_.FontFree(0x30000123));
  EXPECT_EQ(synth_.ErrorGetCode(), kSynthErrorHandle);
}

// Two fonts whose preset 0:0 differ: A is a sine, B a square (told apart by font volume).
class FontListTest : public FluidSynthTest {
 protected:
  void SetUp() override {
    // Runs first because the stream and the first font it creates are used by the rest of the
    // class.
    FluidSynthTest::SetUp();
    Sf2Writer b;
    b.samples.push_back({"square", Sf2Writer::Square(), 44100, 69});
    // Name, bank, program and sample index; the three presets share the square sample.
    b.presets.push_back({"B Piano", 0, 0, 0});
    b.presets.push_back({"B Strings", 0, 48, 0});
    b.presets.push_back({"B Kit 8", 128, 8, 0});
    ASSERT_TRUE(b.Write(dir_ / "b.sf2"));
    fontB_ = synth_.FontInit(dir_ / "b.sf2", 0);
    ASSERT_NE(fontB_, 0u);
  }
  // Replaces the stream's whole font list; the position in the list is the priority.
  void Use(std::vector<FontEntry> entries) {
    ASSERT_TRUE(synth_.StreamSetFonts(stream_, entries.data(), int(entries.size())));
  }
  // Which font sounds on channel c: only font `audible` is at full volume.
  bool Sounds(int channel, int key) { return NoteLevel(channel, key) > 0.01; }
  // Mutes one font of the two, so a note is heard exactly when the audible font is the one chosen
  // for it. The volumes stay as set when the list changes.
  void Only(SynthHandle audible) {
    synth_.FontSetVolume(font_, audible == font_ ? 1.0f : 0.0f);
    synth_.FontSetVolume(fontB_, audible == fontB_ ? 1.0f : 0.0f);
  }
  SynthHandle fontB_ = 0;
};

TEST_F(FontListTest, EarlierEntriesWin) {
  Use({{font_, -1, 0}, {fontB_, -1, 0}});
  Only(font_);
  EXPECT_TRUE(Sounds(0, 69));
  Use({{fontB_, -1, 0}, {font_, -1, 0}});
  // Still only the first font is audible, so silence here means that the note was taken by B.
  EXPECT_FALSE(Sounds(0, 69));
  // A per-preset entry hands one preset to a font; the others stay with the first full font.
  Use({{fontB_, 0, 0}, {font_, -1, 0}, {fontB_, -1, 0}});
  Only(fontB_);
  EXPECT_TRUE(Sounds(0, 69));
  synth_.StreamEvent(stream_, 0, kEventProgram, 16);
  // B has no program 16, so the first font plays it, and that one is muted.
  EXPECT_FALSE(Sounds(0, 69));
  synth_.StreamEvent(stream_, 0, kEventProgram, 48);  // only B has it
  EXPECT_TRUE(Sounds(0, 69));
}

TEST_F(FontListTest, MissingPresetsFallBackToBankZeroOrKitZero) {
  Use({{font_, -1, 0}});
  Only(font_);
  // The bank stays at 5 for the program changes that follow on this channel.
  synth_.StreamEvent(stream_, 0, kEventBank, 5);
  synth_.StreamEvent(stream_, 0, kEventProgram, 16);  // 5:16 is nowhere: 0:16 plays
  EXPECT_TRUE(Sounds(0, 69));
  synth_.StreamEvent(stream_, 0, kEventProgram, 99);  // neither 5:99 nor 0:99: silence
  EXPECT_FALSE(Sounds(0, 69));
  synth_.StreamEvent(stream_, 9, kEventProgram, 8);  // kit 8 is nowhere: kit 0 plays
  EXPECT_TRUE(Sounds(9, 38));
  // Reads back the kit that was asked for, not the one standing in. Keeping the request is what
  // lets kit 8 take over once a font offers it.
  EXPECT_EQ(synth_.StreamGetEvent(stream_, 9, kEventProgram), 8u);

  Use({{font_, -1, 0}, {fontB_, -1, 0}});
  Only(fontB_);
  EXPECT_TRUE(Sounds(9, 38));  // now B has kit 8
  // A channel made a drum channel plays kits; made melodic again it plays bank 0.
  synth_.StreamEvent(stream_, 3, kEventProgram, 8);
  synth_.StreamEvent(stream_, 3, kEventDrums, 1);
  EXPECT_TRUE(Sounds(3, 38));
  synth_.StreamEvent(stream_, 3, kEventDrums, 0);
  // As a melodic channel it looks for program 8 in bank 0, which B, the audible font, does not
  // have.
  EXPECT_FALSE(Sounds(3, 38));
}

TEST_F(FontListTest, FreedFontsStopBeingUsed) {
  Use({{fontB_, -1, 0}, {font_, -1, 0}});
  synth_.FontSetVolume(font_, 1.0f);
  synth_.FontSetVolume(fontB_, 0.0f);
  // B comes first in the list and is muted, so silence proves that it is in use before it is
  // freed.
  EXPECT_FALSE(Sounds(0, 69));
  EXPECT_TRUE(synth_.FontFree(fontB_));
  EXPECT_TRUE(Sounds(0, 69));  // the channel now plays from the font that remains
  EXPECT_FALSE(synth_.FontFree(fontB_));
  // A list naming a freed font is refused.
  FontEntry stale{fontB_, -1, 0};
  EXPECT_FALSE(synth_.StreamSetFonts(stream_, &stale, 1));
}

TEST(FluidSynthLoading, LoadedBytesRiseOnPreloadAndFallOnCompact) {
  test::TempDir dir;
  Sf2Writer w;
  w.samples.push_back({"sine", Sf2Writer::Sine(100, 20), 44100, 69});      // 2000 frames
  w.samples.push_back({"square", Sf2Writer::Square(100, 50), 44100, 69});  // 5000 frames
  w.samples.push_back({"square2", Sf2Writer::Square(50, 60), 44100, 69});  // 3000 frames
  w.presets.push_back({"Sine", 0, 0, 0});
  w.presets.push_back({"Square", 0, 16, 1});
  w.presets.push_back({"Kit", 128, 0, 2});
  ASSERT_TRUE(w.Write(dir / "f.sf2"));

  FluidSynthLayer synth;
  SynthHandle stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
  SynthHandle font = synth.FontInit(dir / "f.sf2", 0);
  ASSERT_NE(font, 0u);
  FontInfo info;
  ASSERT_TRUE(synth.FontGetInfo(font, &info));
  EXPECT_EQ(info.loadedBytes, 0u);  // not in any stream yet

  FontEntry e{font, -1, 0};
  // Entering the font in the stream loads the presets its channels are set to; the rest of the
  // font stays unloaded.
  ASSERT_TRUE(synth.StreamSetFonts(stream, &e, 1));
  synth.FontGetInfo(font, &info);
  EXPECT_EQ(info.loadedBytes, (2000u + 3000u) * 2u);  // melodic channels sine, channel 10 kit

  EXPECT_TRUE(synth.FontLoad(font, 16, 0));
  synth.FontGetInfo(font, &info);
  // Adds the 5000 frames of the square to the 5000 already there: 10000 frames at 2 bytes each are
  // 20000 bytes.
  EXPECT_EQ(info.loadedBytes, (2000u + 3000u + 5000u) * 2u);
  EXPECT_FALSE(synth.FontLoad(font, 17, 0));
  EXPECT_EQ(synth.ErrorGetCode(), kSynthErrorNotAvail);

  // Handle 0 compacts without naming a font. The square goes because no channel is set to program
  // 16, which brings the count back to 10000 bytes.
  EXPECT_TRUE(synth.FontCompact(0));
  synth.FontGetInfo(font, &info);
  EXPECT_EQ(info.loadedBytes, (2000u + 3000u) * 2u);

  // A preset a channel uses stays loaded through a compact.
  synth.FontLoad(font, 16, 0);
  synth.StreamEvent(stream, 0, kEventProgram, 16);
  synth.FontCompact(font);
  synth.FontGetInfo(font, &info);
  // Channel 0 now holds the square, while the other melodic channels still need the sine and
  // channel 10 the kit, so the count stays at 20000 bytes.
  EXPECT_EQ(info.loadedBytes, (2000u + 3000u + 5000u) * 2u);
}

TEST(FluidSynthTimGM, PianoAndDrumsSoundAndPreloadingCounts) {
  if (!std::filesystem::exists(kTimGM)) TAVIK_MISSING_FIXTURE(kTimGM << " is not installed");
  FluidSynthLayer synth;
  synth.SetConfig(kConfigMidiVoices, 64);
  SynthHandle stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode | kStreamSinc, 48000);
  SynthHandle font = synth.FontInit(kTimGM, 0);
  ASSERT_NE(font, 0u);
  std::string name;
  EXPECT_TRUE(synth.FontGetPreset(font, 0, 0, &name));
  EXPECT_FALSE(name.empty());
  EXPECT_TRUE(synth.FontGetPreset(font, -1, 128, nullptr));
  FontEntry e{font, -1, 0};
  ASSERT_TRUE(synth.StreamSetFonts(stream, &e, 1));

  FontInfo before, loaded, compacted;
  synth.FontGetInfo(font, &before);
  EXPECT_GT(before.loadedBytes, 0u);
  // Less than the font's full sample size shows that samples are loaded by preset and not as a
  // whole.
  EXPECT_LT(before.loadedBytes, before.sampleBytes);
  ASSERT_TRUE(synth.FontLoad(font, 40, 0));  // violin
  synth.FontGetInfo(font, &loaded);
  EXPECT_GT(loaded.loadedBytes, before.loadedBytes);
  synth.FontCompact(0);
  synth.FontGetInfo(font, &compacted);
  // No channel uses the violin, so compacting takes out exactly what the preload brought in.
  EXPECT_EQ(compacted.loadedBytes, before.loadedBytes);

  synth.StreamEvent(stream, 0, kEventNote, Note(60, 100));
  synth.StreamEvent(stream, 9, kEventNote, Note(38, 100));
  std::vector<float> out(4800 * 2);
  synth.ChannelGetData(stream, out.data(), out.size() * sizeof(float));
  EXPECT_GT(Rms(out).Total(), 0.01);
  // At least two, not exactly two: a preset may sound one note with several voices.
  EXPECT_GE(synth.ChannelGetAttribute(stream, kAttribVoicesActive), 2.0f);
}

// Events from other threads while the audio thread renders: nothing crashes, hangs or is lost.
// (The polyphony is high enough that no voice is stolen: FluidSynth 2.3 can lose track of voices
// when more than its polyphony of them end within one block, which stealing makes possible.)
TEST(FluidSynthThreads, EventsFromSeveralThreadsWhileRendering) {
  test::TempDir dir;
  ASSERT_TRUE(Sf2Writer::Standard().Write(dir / "f.sf2"));
  FluidSynthLayer synth;
  // The two threads below start 2 * 300 * 2 = 1200 notes between them, far below this limit even
  // if none of them had ended.
  synth.SetConfig(kConfigMidiVoices, 4096);
  SynthHandle stream = synth.StreamCreate(16, kStreamFloat | kStreamDecode, kRate);
  SynthHandle font = synth.FontInit(dir / "f.sf2", 0);
  FontEntry e{font, -1, 0};
  ASSERT_TRUE(synth.StreamSetFonts(stream, &e, 1));
  std::atomic<bool> stop{false};
  auto midi = [&](int base) {
    for (int i = 0; i < 300; ++i) {
      // One thread works on channels 0 to 3 and the other on 4 to 7, while both send to channel 9,
      // so shared and separate channels are covered.
      int c = base + i % 4;
      synth.StreamEvent(stream, c, kEventProgram, i % 2 ? 16 : 0);
      synth.StreamEvent(stream, c, kEventNote, Note(40 + i % 40, 100));
      synth.StreamEvent(stream, c, kEventPan, i % 128);
      synth.StreamEvent(stream, c, kEventMixLevel, i % 200);
      synth.StreamEvent(stream, 9, kEventDrumPan, Note(i % 128, i % 128));
      synth.StreamEvent(stream, 9, kEventNote, Note(i % 128, 90));
      synth.StreamEvent(stream, c, kEventNote, Note(40 + i % 40, 0));
      synth.ChannelGetAttribute(stream, kAttribVoicesActive);
    }
  };
  std::thread audio([&] {
    std::vector<float> buf(256 * 2);
    while (!stop) synth.ChannelGetData(stream, buf.data(), buf.size() * sizeof(float));
  });
  std::thread a(midi, 0), b(midi, 4);
  a.join();
  b.join();
  // Sent after both senders have been joined, so no later note can start behind the sound-off.
  for (int c = 0; c < 16; ++c) synth.StreamEvent(stream, c, kEventSoundOff, 0);
  stop = true;
  // From here on this thread is the only one rendering, which makes the counts below stable.
  audio.join();
  std::vector<float> buf(512 * 2);
  // Renders once more so that sound-offs the audio thread did not get to are carried out before
  // the voices are counted.
  synth.ChannelGetData(stream, buf.data(), buf.size() * sizeof(float));
  EXPECT_EQ(synth.ChannelGetAttribute(stream, kAttribVoicesActive), 0.0f);
  synth.StreamEvent(stream, 0, kEventReverbLevel, 0);  // what remains is the reverb's tail
  synth.StreamEvent(stream, 0, kEventChorusLevel, 0);
  synth.ChannelGetData(stream, buf.data(), buf.size() * sizeof(float));
  // Overwrites the buffer of the call before, in which the levels may still have been falling, so
  // the check sees the settled output.
  synth.ChannelGetData(stream, buf.data(), buf.size() * sizeof(float));
  EXPECT_LT(Rms(buf).Total(), 1e-6);
}

}  // namespace
}  // namespace tavik
