// Two MIDI input threads and the window thread share the engine at full speed, as the program
// has them: the MIDI messages are delivered on the engine's owner thread, the window changes the
// engine through OnEngine (and writes the instrument settings, which the owner reads). Run under
// ThreadSanitizer: the tables are plain values, so any access off the owner is reported, and no
// bank or preset index may be freed under a reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/recording_synth.h"
#include "engine/engine.h"
#include "engine/owner.h"
#include "engine/sysex.h"

namespace tavik {
namespace {

// Builds a preset table for banks 0, 8 and 128. Bank 0 is complete, while the other two miss every
// third program, shifted by the variant. Rows count from 1 because 0 marks a missing preset: in
// variant 0, bank 0 takes rows 1 to 128, bank 8 program 0 is missing and program 1 gets row 129.
std::vector<std::vector<std::int16_t>> Rows(int variant) {
  std::vector<std::vector<std::int16_t>> rows(129);
  int row = 0;
  for (int b : {0, 8, 128}) {
    rows[b].assign(128, 0);
    for (int p = 0; p < 128; ++p)
      if ((p + variant) % 3 != 0 || b == 0) rows[b][p] = static_cast<std::int16_t>(++row);
  }
  // Odd variants have no bank 8 at all, so a switch of tables can take away a bank that channels
  // are still using.
  if (variant % 2) rows[8].clear();
  return rows;
}

// Sends random messages for one port until told to stop. The lambdas capture locals by reference,
// so this relies on OnEngine returning only after the lambda has run on the owner.
void MidiThread(Engine& e, int port, std::atomic<bool>& stop, std::atomic<long>& count) {
  // Each port has its own generator and a fixed seed, so its message sequence repeats from run to
  // run. Only the interleaving varies.
  std::mt19937 rng(static_cast<unsigned>(port) + 7);
  std::vector<std::uint8_t> block(kSysExBlockSize, 0);
  SysExBuffer buf;
  buf.data = block.data();
  buf.bufferLength = kSysExBufferLength;
  const std::uint8_t gmOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  const std::uint8_t gsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const std::uint8_t drumPart[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                   0x1A, 0x15, 0x02, 0x0F, 0xF7};
  long n = 0;
  // A relaxed load orders nothing between the threads, so it cannot hide a race from
  // ThreadSanitizer.
  while (!stop.load(std::memory_order_relaxed)) {
    // Each field takes its own bits, so the choices are independent: 0-3 channel, 4-9 kind, 10-16
    // first data byte, 17-23 second, 24-25 sender and 26 the scope of a release.
    const std::uint32_t r = rng();
    const int ch = static_cast<int>(r & 15);
    const int kind = static_cast<int>((r >> 4) % 64);
    const std::uint32_t d1 = (r >> 10) & 127, d2 = (r >> 17) & 127;
    // Four senders share the port; now and then one goes away (or all of them, as in JACK).
    const auto source = static_cast<SourceTag>(0x1500 + (r >> 24 & 3));
    std::uint32_t msg;
    // Of the 64 kinds, 20 are note-ons, 16 note-offs, 16 controllers, 8 program changes, 3 SysEx
    // messages and 1 a release.
    if (kind < 20) {
      // Status is in the low byte, then the two data bytes: channel 2, key 60, velocity 100 packs
      // to 0x643C92. A velocity of 0 can occur, which MIDI treats as a note-off.
      msg = 0x90u | ch | d1 << 8 | d2 << 16;
    } else if (kind < 36) {
      msg = 0x80u | ch | d1 << 8;
    } else if (kind < 52) {
      // Shared by both port threads, which is fine because it is constant and C++ guards its
      // one-time initialisation.
      static const std::uint32_t ccs[] = {0,  6,  7,  10, 38, 64, 71,  72,  73,  74,
                                          75, 91, 93, 94, 98, 99, 100, 101, 120, 123};
      msg = 0xB0u | ch | ccs[d1 % 20] << 8 | d2 << 16;
    } else if (kind < 60) {
      msg = 0xC0u | ch | d1 << 8;
    } else if (kind == 63) {
      // The last argument selects who is released: 0xFFFF only the given sender, 0 every sender on
      // the port.
      OnEngine(e, [&] { ReleaseSource(e, port, source, (r >> 26 & 1) ? 0xFFFF : 0); });
      ++n;
      continue;
    } else {
      const std::uint8_t* m = kind == 60 ? gmOn : kind == 61 ? gsReset : drumPart;
      const std::size_t len = kind == 60   ? sizeof gmOn
                              : kind == 61 ? sizeof gsReset
                                           : sizeof drumPart;
      // One buffer serves all SysEx messages of this thread, so it must not be refilled while the
      // engine is still reading it.
      std::memcpy(block.data(), m, len);
      buf.bytesRecorded = static_cast<std::uint32_t>(len);
      OnEngine(e, [&] { MidiInputCallback(e, kMimLongData, port, 0, &buf); });
      ++n;
      continue;
    }
    OnEngine(e, [&] { MidiInputCallback(e, kMimData, port, msg, nullptr, source); });
    ++n;
  }
  // Added once at the end, so the loop shares no counter with the other port and gains no ordering
  // from it.
  count += n;
}

TEST(EngineConcurrency, TwoPortsAndTheWindowAtFullSpeed) {
  NullSynth synth;
  Engine e;
  e.synth = &synth;
  e.SynthStream = 1;
  e.LastChannel = 31;
  e.OverNoteEnabled = true;
  e.LoadingType = 1;
  std::atomic<long> loads{0};
  e.LoadPresetSamplesUser = &loads;
  // Stands in for sample loading: it only counts and reports 0. The counter is atomic because the
  // callback may run on another thread.
  e.LoadPresetSamples = [](void* u, int, int) {
    static_cast<std::atomic<long>*>(u)->fetch_add(1, std::memory_order_relaxed);
    return 0;
  };
  std::atomic<long> requeued{0};
  e.RequeueSysExUser = &requeued;
  e.RequeueSysEx = [](void* u, int, SysExBuffer*) {
    static_cast<std::atomic<long>*>(u)->fetch_add(1, std::memory_order_relaxed);
  };
  // Until the owner is published below, this thread may still change the engine directly.
  e.Mods.SetPresetRows(Rows(0), 100);
  ApplyDrumMapString(e, GetDrumMapString(e));
  ResetChannels(e, -1, true);
  EngineOwner owner(e);
  // The owner must be running before its pointer is stored, since from then on OnEngine can hand
  // work to it.
  owner.Start(0);
  e.Owner.store(&owner);

  std::atomic<bool> stop{false};
  std::atomic<long> messages{0};
  std::thread port0(MidiThread, std::ref(e), 0, std::ref(stop), std::ref(messages));
  std::thread port1(MidiThread, std::ref(e), 1, std::ref(stop), std::ref(messages));

  // The window thread.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  std::mt19937 rng(99);
  long rounds = 0, notes = 0;
  std::size_t longestList = 0;
  const std::vector<std::string> group = {"[PRESET 000:001]", "Volume=120",  "Attack=30",
                                          "[PRESET 008:005]", "Disabled=1",  "CutOff=20",
                                          "[PRESET 128:000]", "Resonance=90"};
  while (std::chrono::steady_clock::now() < end) {
    const std::uint32_t r = rng();
    switch (r % 12) {
      case 0:
        // Called without OnEngine, like PlayedPresetList, AutoResetTick, PollNotify and the Mods
        // calls below, so these have to cope with being called off the owner.
        FullReset(e);
        break;
      case 1: {
        std::string map(32, '2');
        // The shift repeats after 16 characters, so channels 16 to 31 get the same choices as 0 to
        // 15.
        for (int i = 0; i < 32; ++i) map[i] = "012"[(r >> (i % 16)) % 3];
        OnEngine(e, [&] { ApplyDrumMapString(e, map); });
        break;
      }
      case 2:
        OnEngine(e, [&] {
          e.GlobalReverbAdd = static_cast<int>((r >> 8) % 128);
          for (int ch = 0; ch <= e.LastChannel; ++ch)
            synth.StreamEvent(e.SynthStream, ch, kEventReverb,
                              static_cast<std::uint32_t>(ReverbLevel(e, ch)));
        });
        break;
      case 3:
        OnEngine(e, [&] {
          e.DrumCutoff = static_cast<int>((r >> 8) % 65);
          e.DrumResonance = 64 + static_cast<int>((r >> 8) % 64);
        });
        e.EffectsDirty = true;
        break;
      case 4:
        // The setting is written on this thread and read by the owner. The refresh uses the same
        // bits for the program, so it concerns the preset just changed.
        e.Mods.SetModVolume(0, (r >> 8) % 128, static_cast<int>((r >> 16) % 201));
        OnEngine(e, [&] { RefreshPresetMixLevel(e, static_cast<int>((r >> 8) % 128)); });
        break;
      case 5:
        e.Mods.SetModAttack(8, (r >> 8) % 128, static_cast<int>((r >> 16) % 128));
        OnEngine(e, [&] { RefreshPresetAttack(e, 8 * 256 + static_cast<int>((r >> 8) % 128)); });
        break;
      case 6:
        longestList = std::max(longestList, PlayedPresetList(e).size());
        break;
      case 7:
        OnEngine(e, [&] { ClearPlayedPresets(e); });
        break;
      case 8:
        // These are two separate calls, so the owner may read in between and find the settings
        // cleared.
        e.Mods.ClearMods();
        e.Mods.ReadPresetSections(group, 0);
        break;
      case 9:
        // Replaces the whole table while the owner may be looking up a preset in it.
        e.Mods.SetPresetRows(Rows(static_cast<int>(r >> 8) % 4), 100);
        break;
      case 10:
        OnEngine(e, [&] {
          e.SinglePlay = (r >> 8) & 1;
          e.SinglePlayPreset = static_cast<int>((r >> 9) % 128);
          ApplyAllChannelPresets(e);
        });
        break;
      case 11: {
        AutoResetTick(e);
        int code, value;
        while (PollNotify(e, code, value)) ++notes;
        break;
      }
    }
    ++rounds;
  }
  // The order of shutdown matters: both senders are joined first, then the owner is withdrawn and
  // only then stopped, so no call can be handed to a stopped owner.
  stop = true;
  port0.join();
  port1.join();
  e.Owner.store(nullptr);
  owner.Stop();  // this thread is the owner again

  // Low bounds that only prove both sides did real work; a run that stalled would otherwise pass
  // the checks below.
  EXPECT_GT(messages.load(), 1000);
  EXPECT_GT(rounds, 100);
  // Whatever interleaving happened, every table holds values a message or reset could give.
  for (int ch = 0; ch < 32; ++ch) {
    EXPECT_GE(e.VelocitySum[ch], 0);
    EXPECT_GE(e.RpnSelect[ch], -1);
    // A selection joins two 7-bit numbers as high * 256 + low, at most 127 * 256 + 127 = 32639,
    // and -1 means none.
    EXPECT_LT(e.RpnSelect[ch], 128 * 256);
    EXPECT_GE(e.PresetKey[ch], -1);
    // The highest key is drum kit 127, 128 * 256 + 127 = 32895.
    EXPECT_LE(e.PresetKey[ch], 128 * 256 + 127);
    for (int k = 0; k < 128; ++k) ASSERT_GE(e.KeyNoteCount[ch][k], 0);
  }
  // Once every sender of both ports has gone, no key and no pedal is held.
  ReleaseSource(e, 0, 0, 0);
  ReleaseSource(e, 1, 0, 0);
  for (int ch = 0; ch < 32; ++ch) {
    EXPECT_EQ(e.SustainCount[ch], 0);
    EXPECT_EQ(e.SoftCount[ch], 0);
    for (int k = 0; k < 128; ++k) ASSERT_EQ(e.KeyNoteCount[ch][k], 0) << ch << " " << k;
  }
  const auto list = PlayedPresetList(e);
  // Sorts a copy, which brings duplicates next to each other for adjacent_find.
  std::vector<std::int32_t> sorted(list);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "duplicate key";
  for (auto k : list) EXPECT_TRUE(k >= 0 && k <= 128 * 256 + 127) << k;
  RecordProperty("messages", std::to_string(messages.load()));
  RecordProperty("window_rounds", std::to_string(rounds));
}

// Resets on the window thread racing notes on a MIDI thread must not leave a held total behind:
// once every key is released the automatic reset has to see silence again.
TEST(EngineConcurrency, ResetsRacingNotesLeaveNoVelocityBehind) {
  NullSynth synth;
  Engine e;
  e.synth = &synth;
  e.SynthStream = 1;
  ResetChannels(e, -1, true);
  EngineOwner owner(e);
  owner.Start(0);
  e.Owner.store(&owner);
  std::atomic<bool> done{false};
  std::thread midi([&] {
    std::mt19937 rng(3);
    for (int i = 0; i < 1000000; ++i) {
      const std::uint32_t r = rng();
      // Two channels and four keys make notes and resets collide often. The mask 126 leaves even
      // numbers, so velocities are odd, from 1 to 127, and a note-on is never a hidden note-off.
      const std::uint32_t ch = r & 1, key = 60 + ((r >> 1) & 3), vel = 1 + ((r >> 3) & 126);
      const std::uint32_t msg = (r >> 10) & 1 ? 0x90u | ch | key << 8 | vel << 16  // note on
                                              : 0x80u | ch | key << 8;             // note off
      OnEngine(e, [&] { MidiInputCallback(e, kMimData, 0, msg, nullptr); });
    }
    done = true;
  });
  long resets = 0;
  while (!done.load()) {
    // Alternates between channels 0 and 1, the same two that the notes use.
    OnEngine(e, [&] { ResetChannel(e, static_cast<int>(resets & 1)); });
    ++resets;
  }
  midi.join();
  e.Owner.store(nullptr);
  owner.Stop();
  for (int ch = 0; ch < 2; ++ch) {
    int keys = 0;
    // The total must equal the sum of the stored key velocities, whatever is still held. A reset
    // that cleared one without the other would show here.
    for (int k = 0; k < kKeys; ++k) keys += e.KeyVelocity[ch][k];
    EXPECT_EQ(e.VelocitySum[ch], keys) << "channel " << ch << " after " << resets << " resets";
    // Releases all keys, held or not, so the total must return to exactly 0. The calls go straight
    // to the engine because the owner has been stopped.
    for (int k = 0; k < kKeys; ++k)
      MidiInputCallback(e, kMimData, 0, 0x80u | ch | static_cast<std::uint32_t>(k) << 8, nullptr);
    EXPECT_EQ(e.VelocitySum[ch], 0) << "channel " << ch << " after " << resets << " resets";
  }
}

}  // namespace
}  // namespace tavik
