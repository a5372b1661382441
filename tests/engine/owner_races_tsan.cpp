// Check-then-act races between the MIDI stream and the window, with the real threads: the MIDI
// side runs on the engine's owner (as the program delivers it), the window side calls what the
// window calls. Each round both sides run at once; between rounds the engine must agree with what
// the synthesizer was told last, or with what the MIDI side set last.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "app/effects.h"
#include "audio/recording_synth.h"
#include "drum/drum_form.h"
#include "engine/channel_snapshot.h"
#include "engine/engine.h"
#include "engine/owner.h"
#include "engine/sysex.h"
#include "settings/kvs.h"
#include "soundfont/fonts.h"
#include "soundfont/sfg_model.h"

namespace tavik {
namespace {

constexpr int kChannels = 16;

// Keeps the last value of every (channel, event) the engine sent, and gives each channel its own
// output for the delay processors.
class LastValueSynth : public NullSynth {
 public:
  LastValueSynth() {
    for (auto& ch : last_)
      for (auto& v : ch) v.store(kNone);
    for (auto& g : gate_) g.store(1);
  }
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  void StreamEvent(SynthHandle, int ch, std::uint32_t event, std::uint32_t param) override {
    if (ch >= 0 && ch < kMaxChannels && event < kEvents) last_[ch][event].store(param);
    if (ch >= 0 && ch < kMaxChannels && event == kEventGate) gate_[ch].store(param);
  }
  std::uint32_t StreamGetEvent(SynthHandle, int, std::uint32_t) override { return 0; }
  SynthHandle StreamGetChannel(SynthHandle, int ch) override { return 100 + ch; }
  SynthHandle ChannelSetDSP(SynthHandle, DspProc, void*, int) override { return 1; }
  bool ChannelRemoveDSP(SynthHandle, SynthHandle) override { return true; }
  std::uint32_t Last(int ch, std::uint32_t event) const { return last_[ch][event].load(); }
  std::uint32_t Gate(int ch) const { return gate_[ch].load(); }

 private:
  static constexpr std::uint32_t kEvents = 64;
  std::array<std::array<std::atomic<std::uint32_t>, kEvents>, kMaxChannels> last_;
  std::array<std::atomic<std::uint32_t>, kMaxChannels> gate_;
};

// An engine with its owner thread running, as the program has it once the inputs are open.
struct Owned {
  LastValueSynth synth;
  Engine e;
  EngineOwner owner{e};
  Owned() {
    e.synth = &synth;
    e.SynthStream = 1;
    e.LastChannel = kChannels - 1;
    ResetChannels(e, -1, true);
    owner.Start(0);
    e.Owner.store(&owner);
  }
  ~Owned() {
    e.Owner.store(nullptr);
    owner.Stop();
  }
  // A MIDI message, delivered on the owner.
  void Midi(std::uint32_t msg) {
    owner.Call([&] { MidiInputCallback(e, kMimData, 0, msg, nullptr); });
  }
  void SysEx(const std::vector<std::uint8_t>& m) {
    std::vector<std::uint8_t> block(kSysExBlockSize, 0);
    std::memcpy(block.data(), m.data(), m.size());
    SysExBuffer buf;
    buf.data = block.data();
    buf.bufferLength = kSysExBufferLength;
    buf.bytesRecorded = static_cast<std::uint32_t>(m.size());
    owner.Call([&] { MidiInputCallback(e, kMimLongData, 0, 0, &buf); });
  }
};

// rounds times: midi(round) on the owner (one burst, as a drain delivers what a port queued)
// while a window thread repeats window(round) until it is over, then check(round) on the owner
// while the window waits.
template <class M, class W, class C>
void RunRounds(Owned& o, int rounds, M midi, W window, C check) {
  std::barrier sync(2);
  std::atomic<bool> midiDone{false};
  std::thread windowThread([&] {
    for (int r = 0; r < rounds; ++r) {
      sync.arrive_and_wait();
      do window(r);
      while (!midiDone.load());
      sync.arrive_and_wait();
    }
  });
  for (int r = 0; r < rounds; ++r) {
    midiDone = false;
    sync.arrive_and_wait();
    o.owner.Call([&] { midi(r); });
    midiDone = true;
    sync.arrive_and_wait();
    if (!::testing::Test::HasFailure()) o.owner.Call([&] { check(r); });  // the first one tells
  }
  windowThread.join();
}

std::vector<std::uint8_t> GsDrumPart(int ch, int map) {
  // Part numbers: channel 9 is part 0, channels 0-8 parts 1-9, channels 10-15 parts 10-15.
  const int part = ch == 9 ? 0 : ch < 9 ? ch + 1 : ch;
  std::vector<std::uint8_t> m = {0xF0,
                                 0x41,
                                 0x10,
                                 0x42,
                                 0x12,
                                 0x40,
                                 static_cast<std::uint8_t>(0x10 | part),
                                 0x15,
                                 static_cast<std::uint8_t>(map)};
  int sum = 0;
  for (std::size_t i = 5; i < m.size(); ++i) sum += m[i];
  m.push_back(static_cast<std::uint8_t>((128 - sum % 128) % 128));
  m.push_back(0xF7);
  return m;
}

// CC91 sets a channel's reverb send and sends the combined level; the window's global reverb
// slider recomputes every channel's level. A level computed from the send before a CC91 must
// never be sent after the CC91's own.
TEST(OwnerRaces, ReverbSliderAndCC91SendTheLatestLevel) {
  Owned o;
  EffectUnit fx(o.e);
  std::mt19937 rng(5);
  int slider = 0;  // the window thread's
  RunRounds(
      o, 400,
      [&](int) {
        for (int i = 0; i < 256; ++i) {
          const std::uint32_t r = rng();
          o.Midi(0xB0u | (r % kChannels) | 91u << 8 | ((r >> 8) & 127) << 16);
        }
      },
      [&](int) { fx.tbReverbChange(++slider % (kGlobalMax + 1)); },
      [&](int round) {
        for (int ch = 0; ch < kChannels; ++ch)
          ASSERT_EQ(o.synth.Last(ch, kEventReverb),
                    static_cast<std::uint32_t>(ReverbLevel(o.e, ch)))
              << "channel " << ch << ", round " << round;
      });
}

// The same for CC93 and the chorus slider.
TEST(OwnerRaces, ChorusSliderAndCC93SendTheLatestLevel) {
  Owned o;
  EffectUnit fx(o.e);
  std::mt19937 rng(6);
  int slider = 0;  // the window thread's
  RunRounds(
      o, 400,
      [&](int) {
        for (int i = 0; i < 256; ++i) {
          const std::uint32_t r = rng();
          o.Midi(0xB0u | (r % kChannels) | 93u << 8 | ((r >> 8) & 127) << 16);
        }
      },
      [&](int) { fx.tbChorusChange(++slider % (kGlobalMax + 1)); },
      [&](int round) {
        for (int ch = 0; ch < kChannels; ++ch)
          ASSERT_EQ(o.synth.Last(ch, kEventChorus),
                    static_cast<std::uint32_t>(ChorusLevel(o.e, ch)))
              << "channel " << ch << ", round " << round;
      });
}

// CC94 sets a channel's delay send; a delay edit on the window re-applies every send with the new
// level. The send the last CC94 set must survive the edit.
TEST(OwnerRaces, DelayEditKeepsTheLatestCC94Send) {
  Owned o;
  EffectUnit fx(o.e);
  fx.SelectDelayPreset(0);  // every channel gets its delay processor
  fx.ApplyPendingEffects();
  std::array<int, kChannels> sent{};  // the MIDI side's last CC94 per channel (0 after the reset)
  std::mt19937 rng(7);
  int slider = 0;  // the window thread's
  RunRounds(
      o, 300,
      [&](int) {
        for (int i = 0; i < 256; ++i) {
          const std::uint32_t r = rng();
          const int ch = static_cast<int>(r % kChannels), v = 1 + static_cast<int>((r >> 8) % 127);
          o.Midi(0xB0u | static_cast<std::uint32_t>(ch) | 94u << 8 |
                 static_cast<std::uint32_t>(v) << 16);
          sent[ch] = v;
        }
      },
      [&](int round) {
        fx.TrackBarChange(kFxDelayLevel, 20 + (round + ++slider) % 150);
        fx.ApplyPendingEffects();
      },
      [&](int round) {
        for (int ch = 0; ch < kChannels; ++ch) {
          if (o.e.DrumChannel[ch]) continue;  // drum channels get a scaled send
          ASSERT_EQ(static_cast<int>(o.e.Dsp.ChannelDelay[ch].send), sent[ch])
              << "channel " << ch << ", round " << round;
        }
      });
}

// The drum part SysEx makes a channel drum or melodic; a click in the drum dialog applies the
// whole map, skipping the channels that already are what it asks. The channel's drum flag and
// the last drum event the synthesizer got must agree.
TEST(OwnerRaces, DrumDialogAndDrumPartSysExAgreeWithTheSynthesizer) {
  Owned o;
  TKVS settings{"unused.ini"};
  int level = 100;
  DrumForm form(o.e, settings, level);
  form.Begin();
  std::mt19937 rng(8);
  int click = 0;  // the window thread's
  RunRounds(
      o, 300,
      [&](int) {
        for (int i = 0; i < 64; ++i) {
          const std::uint32_t r = rng();
          o.SysEx(GsDrumPart(static_cast<int>(r % 4), static_cast<int>((r >> 8) % 2)));
        }
      },
      [&](int round) { form.CheckBoxClick((round + ++click) % 4); },
      [&](int round) {
        for (int ch = 0; ch < 4; ++ch) {
          const std::uint32_t last = o.synth.Last(ch, kEventDrums);
          ASSERT_NE(last, LastValueSynth::kNone);
          ASSERT_EQ(last != 0, static_cast<bool>(o.e.DrumChannel[ch]))
              << "channel " << ch << ", round " << round;
        }
      });
}

// A note records its channel's preset in the played list once; the editor's clear marks every
// channel to be recorded again. A channel whose preset is not in the list must still be marked,
// or it is lost from the list for good.
TEST(OwnerRaces, ClearingThePlayedListLosesNoChannel) {
  Owned o;
  o.e.Mods.SetPresetRows({std::vector<std::int16_t>(128, 1)}, 1);  // bank 0: every program
  SoundFonts fonts(o.e);
  SfgModel model(fonts);
  for (int ch = 0; ch < kChannels; ++ch)
    o.Midi(0xC0u | static_cast<std::uint32_t>(ch) | static_cast<std::uint32_t>(ch) << 8);
  std::mt19937 rng(9);
  RunRounds(
      o, 400,
      [&](int) {
        for (int i = 0; i < 256; ++i) {
          const std::uint32_t ch = rng() % kChannels;
          o.Midi(0x90u | ch | 60u << 8 | 100u << 16);
          o.Midi(0x80u | ch | 60u << 8);
        }
      },
      [&](int) { model.ClearPlayedPresets(); },
      [&](int round) {
        const std::vector<std::int32_t> list = PlayedPresetList(o.e);
        for (int ch = 0; ch < kChannels; ++ch) {
          const bool listed = std::find(list.begin(), list.end(), ch) != list.end();
          ASSERT_TRUE(listed || o.e.PresetChanged[ch]) << "channel " << ch << ", round " << round;
        }
      });
}

// The channels window's toggles and its snapshot, from the window thread while the stream plays:
// each channel's last gate is its audibility, the locked channel keeps its program.
TEST(OwnerRaces, ChannelTogglesAndSnapshotsWhileTheStreamPlays) {
  Owned o;
  o.Midi(0xC0u | 5u << 8);
  OnEngine(o.e, [&] { SetChannelLock(o.e, 0, true); });
  std::mt19937 rng(10);
  int clicks = 0;            // the window thread's
  ChannelSnapshot snapshot;  // read on the owner, as the window's timer reads it
  RunRounds(
      o, 300,
      [&](int) {
        for (int i = 0; i < 64; ++i) {
          const std::uint32_t r = rng();
          const std::uint32_t ch = r % kChannels;
          o.Midi(0xC0u | ch | ((r >> 8) % 128) << 8);
          o.Midi(((r >> 16) % 2 ? 0x90u : 0x80u) | ch | 60u << 8 | 100u << 16);
        }
      },
      [&](int round) {
        const int ch = (round + ++clicks) % kChannels;
        const bool on = (clicks / 3) % 2 != 0;
        switch (clicks % 3) {
          case 0:
            OnEngine(o.e, [&] { SetChannelMute(o.e, ch, on); });
            break;
          case 1:
            OnEngine(o.e, [&] { SetChannelSolo(o.e, ch, on); });
            break;
          default:
            OnEngine(o.e, [&] { TakeChannelSnapshot(o.e, snapshot); });
        }
      },
      [&](int round) {
        for (int ch = 0; ch < kChannels; ++ch)
          ASSERT_EQ(o.synth.Gate(ch) != 0, ChannelAudible(o.e, ch))
              << "channel " << ch << ", round " << round;
        ASSERT_EQ(o.e.ProgramNumber[0], 5);
      });
}

}  // namespace
}  // namespace tavik
