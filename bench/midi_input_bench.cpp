// Messages per second through MidiInputCallback with a synthesizer that discards every event.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/recording_synth.h"
#include "engine/engine.h"
#include "engine/sysex.h"

namespace {

using namespace tavik;

// The engine holds a pointer to synth, so synth is declared first: members are destroyed in
// reverse order, and the pointer stays good for as long as e exists.
struct Bench {
  NullSynth synth;
  Engine e;
  Bench() {
    e.synth = &synth;
    e.SynthStream = 1;
    e.LastChannel = 31;
    std::vector<std::vector<std::int16_t>> rows(129);
    int row = 0;
    // Rows are numbered on from 1 across the three filled banks: bank 0 gets 1 to 128, bank 8 gets
    // 129 to 256 and bank 128 gets 257 to 384. The other banks stay empty vectors, and row ends as
    // the count passed to SetPresetRows.
    for (int b : {0, 8, 128}) {
      rows[b].assign(128, 0);
      for (int p = 0; p < 128; ++p) rows[b][p] = static_cast<std::int16_t>(++row);
    }
    e.Mods.SetPresetRows(rows, row);
    e.Mods.SetModVolume(0, 1, 120);
    e.Mods.SetModCutOff(0, 1, 40);
    ResetChannels(e, -1, true);
  }
  void Short(int status, int d1, int d2) {
    // The status goes in the low byte and the data bytes above it: 0x90, 60, 100 becomes 0x643C90.
    // Each data byte must be 0 to 127, since nothing here masks it.
    MidiInputCallback(e, kMimData, 0, static_cast<std::uint32_t>(status | d1 << 8 | d2 << 16),
                      nullptr);
  }
};

void BM_NoteOnOff(benchmark::State& state) {
  Bench b;
  b.e.OverNoteEnabled = state.range(0) != 0;
  int key = 0;
  for (auto _ : state) {
    b.Short(0x90, key, 100);
    b.Short(0x80, key, 0);
    // 7 shares no factor with 128, so all 128 keys are played before one repeats; the mask wraps
    // 126 + 7 = 133 to 5.
    key = (key + 7) & 127;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_NoteOnOff)->Arg(0)->Arg(1);

void BM_Controllers(benchmark::State& state) {
  Bench b;
  static const int ccs[] = {1, 7, 10, 11, 64, 71, 72, 73, 74, 75, 91, 93};
  int i = 0, v = 0;
  for (auto _ : state) {
    // The divisor 12 must equal the number of entries in ccs. Channel and controller advance
    // together and repeat after 48 messages, so each controller meets 4 of the 16 channels.
    b.Short(0xB0 | (i & 15), ccs[i % 12], v);
    ++i;
    v = (v + 13) & 127;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Controllers);

void BM_DataEntry(benchmark::State& state) {
  Bench b;
  int v = 0;
  for (auto _ : state) {
    // RPN bend range, NRPN cutoff, a drum NRPN: select and enter, 4 messages each.
    b.Short(0xB0, 101, 0);
    b.Short(0xB0, 100, 0);
    // The mask lets through only 0, 8, 16 and 24, so the bend range entered stays within 24 while
    // v runs over all data values.
    b.Short(0xB0, 6, v & 24);
    b.Short(0xB0, 38, 0);
    b.Short(0xB1, 99, 1);
    b.Short(0xB1, 98, 32);
    b.Short(0xB1, 6, v);
    b.Short(0xB1, 38, 0);
    b.Short(0xB9, 99, 26);
    b.Short(0xB9, 98, 36);
    b.Short(0xB9, 6, v);
    b.Short(0xB9, 38, 0);
    v = (v + 5) & 127;
  }
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_DataEntry);

void BM_ProgramChange(benchmark::State& state) {
  Bench b;
  int p = 0;
  for (auto _ : state) {
    // Bank 8 is one of the banks the constructor filled, so each program from 0 to 127 has a row
    // there.
    b.Short(0xB0, 0, 8);
    b.Short(0xC0, p, 0);
    p = (p + 1) & 127;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ProgramChange);

// A kit change on channel 10 with `state.range(0)` drum channels of the port on the same map.
void BM_DrumKitChangeAcrossMap(benchmark::State& state) {
  Bench b;
  for (int ch = 0; ch < 16; ++ch) {
    // Channels count from 0 here: Arg(4) marks 9 to 12 as drums, Arg(1) only 9, the channel that
    // 0xC9 addresses.
    b.e.DrumChannel[ch] = ch >= 9 && ch < 9 + state.range(0);
    b.e.DrumMapNumber[ch] = 1;
  }
  int p = 0;
  for (auto _ : state) {
    b.Short(0xC9, p, 0);
    p = (p + 1) & 127;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrumKitChangeAcrossMap)->Arg(1)->Arg(4);

void BM_GsReset(benchmark::State& state) {
  Bench b;
  std::vector<std::uint8_t> block(kSysExBlockSize, 0);
  const std::uint8_t gsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  std::memcpy(block.data(), gsReset, sizeof gsReset);
  SysExBuffer buf;
  buf.data = block.data();
  buf.bufferLength = kSysExBufferLength;
  // Only the 11 bytes of the message count as received, though the block behind them is larger.
  // buf merely points into block, which must outlive the loop.
  buf.bytesRecorded = sizeof gsReset;
  for (auto _ : state) {
    MidiInputCallback(b.e, kMimLongData, 0, 0, &buf);
    int c, v;
    // Emptying the notifications inside the timed loop keeps those of one reset from piling up
    // into the next; their values are dropped.
    while (PollNotify(b.e, c, v)) {
    }
  }
  state.SetItemsProcessed(state.iterations());
  // A fixed label that follows LastChannel = 31, not a measured count.
  state.counters["channels_reset"] = 32;
}
BENCHMARK(BM_GsReset);

}  // namespace

BENCHMARK_MAIN();
