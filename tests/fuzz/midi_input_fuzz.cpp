// Arbitrary message streams through MidiInputCallback: short messages on both ports, SysEx
// buffers, resets, drum maps and setting changes. No input may crash, read out of bounds or leave
// a table value outside what the engine can hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/recording_synth.h"
#include "engine/engine.h"
#include "engine/sysex.h"

namespace {

using namespace tavik;

// The checks run after every operation and would take most of each run if they were
// instrumented; their comparisons are no guide to new paths either, so coverage leaves them out.
#define TAVIK_NO_COVERAGE __attribute__((no_sanitize("coverage")))

// Aborting is what makes the fuzzer keep the input; the line on stderr tells which table, index
// and value broke the rule.
[[noreturn]] void Fail(const char* what, int ch, int value) {
  std::fprintf(stderr, "table out of range: %s[%d] = %d\n", what, ch, value);
  std::abort();
}

TAVIK_NO_COVERAGE void In(const char* what, int ch, int v, int lo, int hi) {
  if (v < lo || v > hi) Fail(what, ch, v);
}

TAVIK_NO_COVERAGE void Check(const Engine& e) {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    // The bound is 128 keys at velocity 127 each, 16256.
    In("VelocitySum", ch, e.VelocitySum[ch], 0, 127 * 128);
    In("BankSelect", ch, e.BankSelect[ch], 0, 127);
    In("EffectiveBank", ch, e.EffectiveBank[ch], 0, 127);
    In("ProgramNumber", ch, e.ProgramNumber[ch], 0, 127);
    In("PresetKey", ch, e.PresetKey[ch], -1, 128 * 256 + 127);
    In("RpnSelect", ch, e.RpnSelect[ch], -1, 0x7F7F);
    In("NrpnSelect", ch, e.NrpnSelect[ch], -1, 0x7F7F);
    In("DataEntryMsb", ch, e.DataEntryMsb[ch], 0, 127);
    In("DataEntryLsb", ch, e.DataEntryLsb[ch], 0, 127);
    In("CutoffValue", ch, e.CutoffValue[ch], 0, 127);
    In("PanPosition", ch, e.PanPosition[ch], 0, 127);
    In("DelaySend", ch, e.Dsp.ChannelDelay[ch].send, 0, 127);
    // At most one of the two selections may be active; a negative value means none.
    if (e.RpnSelect[ch] >= 0 && e.NrpnSelect[ch] >= 0) Fail("RpnSelect and NrpnSelect", ch, 0);
    // An XG drum part implies both a drum channel and XG mode on its port; ch / 16 gives port 0
    // for channels 0 to 15 and port 1 for 16 to 31.
    if (e.XgDrumChannel[ch] && !(e.DrumChannel[ch] && e.XgMode[ch / 16]))
      Fail("XG drum part outside XG mode or not a drum channel", ch, 0);
    for (int k = 0; k < kKeys; ++k) {
      In("KeyVelocity", ch, e.KeyVelocity[ch][k], 0, 127);
      In("KeyNoteCount", ch, e.KeyNoteCount[ch][k], 0, 1 << 30);
    }
    if (ch > e.LastChannel && (e.VelocitySum[ch] != 0 || e.ProgramNumber[ch] != 0))
      Fail("unused channel touched", ch, 0);
  }
  // The count is loaded once and checked before the loop, so the loop cannot index past the array
  // even when the count is wrong.
  const int n = e.PlayedPresetCount.load();
  if (n < 0 || n > kPlayedPresetCapacity) Fail("PlayedPresetCount", 0, n);
  for (int i = 0; i < n; ++i)
    if (e.PlayedPresets[i] < 0 || e.PlayedPresets[i] > 128 * 256 + 127)
      Fail("PlayedPresets", i, e.PlayedPresets[i]);
}

// Looks only at the channel of each event; lastChannel has to match the engine's LastChannel, or
// valid events would fail.
struct Checker : NullSynth {
  int lastChannel = 31;
  void StreamEvent(SynthHandle, int channel, std::uint32_t, std::uint32_t) override {
    if (channel < 0 || channel > lastChannel) Fail("event channel", channel, 0);
  }
};

void Requeue(void* user, int, SysExBuffer*) { ++*static_cast<int*>(user); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Checker synth;
  Engine e;
  e.synth = &synth;
  e.SynthStream = 1;
  // The first byte chooses the mode and switches.
  const std::uint8_t mode = data[0];
  // Example: mode 0x25 gives 32 channels, OverNoteEnabled off, VelocityRateEnabled on,
  // GSResetEnabled off and LoadingType 2.
  e.LastChannel = (mode & 1) ? 31 : 15;
  synth.lastChannel = e.LastChannel;
  e.OverNoteEnabled = mode & 2;
  e.VelocityRateEnabled = mode & 4;
  e.GSResetEnabled = mode & 8;
  e.LoadingType = (mode >> 4) & 3;
  for (int i = 0; i < 128; ++i) e.VelocityMap[i] = ShapeCurve(mode, i);
  int requeued = 0;
  e.RequeueSysEx = Requeue;
  e.RequeueSysExUser = &requeued;
  // Rows 1 to 127 stay empty while rows 0 and 128 have 128 entries, so both kinds are present.
  std::vector<std::vector<std::int16_t>> rows(129);
  rows[0].assign(128, 1);
  rows[128].assign(128, 0);
  rows[128][0] = 2;
  rows[128][25] = 3;
  e.Mods.SetPresetRows(rows, 3);
  e.Mods.SetModIndex(0, 5, kModDisabled);
  // Both offsets lie far outside 0 to 127, yet Check still demands a CutoffValue within that
  // range.
  e.Mods.SetModCutOff(0, 7, -32000);
  e.Mods.SetModResonance(0, 7, 32000);
  ResetChannels(e, -1, true);

  std::vector<std::uint8_t> block(kSysExBlockSize, 0);
  SysExBuffer buf;
  buf.data = block.data();
  buf.bufferLength = kSysExBufferLength;

  std::size_t i = 1;
  while (i < size) {
    const std::uint8_t op = data[i++];
    const int port = op & 1;
    // The top three bits choose the operation and the lowest bit the port: 0x83 is a SysEx buffer
    // on port 1.
    switch (op >> 5) {
      case 0:
      case 1:
      case 2:
      case 3: {  // a short message: status and two data bytes as they come
        // The first byte lands lowest, so 90 3C 64 becomes 0x643C90; bytes missing at the end of
        // the input stay zero.
        std::uint32_t msg = 0;
        for (int b = 0; b < 3 && i < size; ++b)
          msg |= static_cast<std::uint32_t>(data[i++]) << (8 * b);
        MidiInputCallback(e, (op & 2) ? kMimMoreData : kMimData, port, msg, nullptr);
        break;
      }
      case 4: {  // a SysEx buffer: length byte, then that many bytes
        if (i >= size) break;
        const std::size_t want = data[i++];
        // Cut to what the input still holds: a length byte of 200 with 50 bytes left gives 50.
        // Bytes of earlier messages remain in the block behind it, so bytesRecorded alone marks
        // the end.
        const std::size_t len = std::min<std::size_t>(want, size - i);
        std::memcpy(block.data(), data + i, len);
        i += len;
        buf.bytesRecorded = static_cast<std::uint32_t>(len);
        MidiInputCallback(e, kMimLongData, port, 0, &buf);
        break;
      }
      case 5: {  // other message kinds and ports
        // Kinds run from 0x3C1 to 0x3D0 and ports from 0 to 3, beyond the two in use. The buffer
        // is null even for kinds that normally carry one.
        std::uint32_t kind = 0x3C1 + (op & 15);
        MidiInputCallback(e, kind, (op >> 1) & 3, 0x90 | (op << 8), nullptr);
        break;
      }
      case 6: {  // window thread operations
        switch (op & 7) {
          case 0:
            FullReset(e);
            break;
          case 1:
            // In this case op >> 3 is 24 to 27, so the first argument becomes -1, 0, 1 and -1
            // again.
            ResetChannels(e, (op >> 3) % 3 - 1, op & 8);
            break;
          case 2: {
            std::string map;
            // Maps hold digits 0 to 2 and may be empty, shorter than the channel count or longer
            // than 32.
            for (int c = 0; c < 40 && i < size; ++c) map += static_cast<char>('0' + data[i++] % 3);
            ApplyDrumMapString(e, map);
            break;
          }
          case 3:
            ClearPlayedPresets(e);
            break;
          case 4:
            AutoResetTick(e);
            break;
          case 5:
            e.SinglePlay = !e.SinglePlay;
            ApplyAllChannelPresets(e);
            break;
          case 6:
            e.MasterScale = (op >> 3) * 8;
            ApplyMasterVolume(e);
            break;
          case 7: {
            int c, v;
            // No other operation here polls, so notifications pile up until this one drains them.
            while (PollNotify(e, c, v)) {
            }
            break;
          }
        }
        break;
      }
      default: {  // instrument settings and index changes
        // op is 0xE0 to 0xFF here, which gives programs 96 to 127 and volumes 672 to 765.
        e.Mods.SetModVolume(0, op & 127, op * 3);
        RefreshPresetMixLevel(e, op & 127);
        if (op & 1)
          e.Mods.SetPresetRows(rows, 3);
        else
          e.Mods.ClearMods();
        break;
      }
    }
    // Checking after each operation stops the run at the one that broke a table.
    Check(e);
  }
  return 0;
}
