#include "engine/sysex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "audio/recording_synth.h"
#include "engine/engine.h"

namespace tavik {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> out;
  std::istringstream in(hex);
  std::string b;
  while (in >> b) out.push_back(static_cast<std::uint8_t>(std::stoi(b, nullptr, 16)));
  return out;
}

struct RecogniseCase {
  const char* message;
  bool recognised;
  int result, part, value;  // checked only when recognised; part only for code 1
};

RecogniseCase Ignored(const char* message) { return {message, false, 0, 0, 0}; }

// Failure messages and ctest names show the message bytes.
void PrintTo(const RecogniseCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }
std::string CaseName(const testing::TestParamInfo<RecogniseCase>& info) {
  std::string name = info.param.message;
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  return name.empty() ? "Empty" : name;
}

class RecogniseTable : public testing::TestWithParam<RecogniseCase> {};

TEST_P(RecogniseTable, GivesResultPartAndValue) {
  const RecogniseCase& c = GetParam();
  const std::vector<std::uint8_t> m = Bytes(c.message);
  SysExRecognition r;
  ASSERT_EQ(RecogniseSysEx(m.data(), m.size(), r), c.recognised) << c.message;
  if (!c.recognised) return;
  EXPECT_EQ(r.SysExResult, c.result) << c.message;
  EXPECT_EQ(r.SysExValue, c.value) << c.message;
  if (c.result == kSysExDrumPart) {
    EXPECT_EQ(r.SysExPart, c.part) << c.message;
  }

  // The same bytes recorded in a port's buffer give the same answer.
  SysExPortBuffers buffers;
  FillSysExBuffer(buffers[1], m.data(), m.size());
  SysExRecognition fromBuffer;
  ASSERT_TRUE(RecogniseSysEx(buffers[1], fromBuffer));
  EXPECT_EQ(fromBuffer.SysExResult, r.SysExResult);
  EXPECT_EQ(fromBuffer.SysExValue, r.SysExValue);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RecogniseTable,
    testing::Values(
        // GM system on: device 7F only, nothing more or less
        RecogniseCase{"F0 7E 7F 09 01 F7", true, 0, 0, 0}, Ignored("F0 7E 10 09 01 F7"),
        Ignored("F0 7E 7F 09 01 00 F7"), Ignored("F0 7E 7F 09 F7"),
        Ignored("F0 7E 7F 09 03 F7"),  // GM2 system on
        // Universal master volume: LSB passed over, MSB taken, 127 when absent
        RecogniseCase{"F0 7F 7F 04 01 00 40 F7", true, 5, 0, 64},
        RecogniseCase{"F0 7F 7F 04 01 7F 00 F7", true, 5, 0, 0},
        RecogniseCase{"F0 7F 7F 04 01 F7", true, 5, 0, 127},
        RecogniseCase{"F0 7F 7F 04 01 33 F7", true, 5, 0, 127},
        RecogniseCase{"F0 7F 7F 04 01 00 40 12 34 F7", true, 5, 0, 64},
        Ignored("F0 7F 10 04 01 00 40 F7"),
        Ignored("F0 7F 7F 04 04 00 40 F7"),  // master coarse tuning
        // GS reset and system mode set: whole messages, checksum included
        RecogniseCase{"F0 41 10 42 12 40 00 7F 00 41 F7", true, 0, 0, 1},
        Ignored("F0 41 10 42 12 40 00 7F 00 40 F7"), Ignored("F0 41 10 42 12 40 00 7F 01 41 F7"),
        Ignored("F0 41 10 42 12 40 00 7F 00 41 00 F7"), Ignored("F0 41 10 42 12 40 00 7F 00 F7"),
        RecogniseCase{"F0 41 10 42 12 00 00 7F 00 01 F7", true, 0, 0, 2},
        RecogniseCase{"F0 41 10 42 12 00 00 7F 01 00 F7", true, 0, 0, 3},
        Ignored("F0 41 10 42 12 00 00 7F 02 7F F7"), Ignored("F0 41 10 42 12 00 00 7F 00 01 00 F7"),
        // Use for rhythm part: block byte to part, checksummed
        RecogniseCase{"F0 41 10 42 12 40 1A 15 02 0F F7", true, 1, 10, 2},
        RecogniseCase{"F0 41 10 42 12 40 10 15 00 1B F7", true, 1, 9, 0},
        RecogniseCase{"F0 41 10 42 12 40 11 15 01 19 F7", true, 1, 0, 1},
        RecogniseCase{"F0 41 10 42 12 40 19 15 02 10 F7", true, 1, 8, 2},
        RecogniseCase{"F0 41 10 42 12 40 1F 15 01 0B F7", true, 1, 15, 1},
        Ignored("F0 41 10 42 12 40 1A 15 02 0E F7"),  // bad checksum
        Ignored("F0 41 10 42 12 40 1A 16 02 0E F7"),  // other parameter
        Ignored("F0 41 10 42 12 40 1A 15 F7"),        // no data
        Ignored("F0 41 10 42 12 40 1A F7"),
        Ignored("F0 41 10 42 12 40 20 00 00 20 F7"),  // not a part block
        // GS data sets to every device (7F) as to device 10, checksum included; others ignored
        RecogniseCase{"F0 41 7F 42 12 40 00 7F 00 41 F7", true, 0, 0, 1},
        RecogniseCase{"F0 41 7F 42 12 40 11 15 02 18 F7", true, 1, 0, 2},
        RecogniseCase{"F0 41 7F 42 12 40 10 15 00 1B F7", true, 1, 9, 0},
        Ignored("F0 41 7F 42 12 40 11 15 02 17 F7"), Ignored("F0 41 11 42 12 40 00 7F 00 41 F7"),
        Ignored("F0 41 11 42 12 40 11 15 02 18 F7"), Ignored("F0 41 7F 43 12 40 00 7F 00 41 F7"),
        // GS master volume and key shift: checksum not examined, defaults when out of range
        RecogniseCase{"F0 41 10 42 12 40 00 04 64 00 F7", true, 5, 0, 100},
        RecogniseCase{"F0 41 10 42 12 40 00 04 F7", true, 5, 0, 127},
        RecogniseCase{"F0 41 10 42 12 40 00 04 80 F7", true, 5, 0, 127},
        RecogniseCase{"F0 41 10 42 12 40 00 05 34 07 F7", true, 6, 0, -12},
        RecogniseCase{"F0 41 10 42 12 40 00 05 28 00 F7", true, 6, 0, -24},
        RecogniseCase{"F0 41 10 42 12 40 00 05 58 00 F7", true, 6, 0, 24},
        RecogniseCase{"F0 41 10 42 12 40 00 05 27 00 F7", true, 6, 0, 0},
        RecogniseCase{"F0 41 10 42 12 40 00 05 59 00 F7", true, 6, 0, 0},
        // GS delay macro, time and level: checksummed, defaults when out of range
        RecogniseCase{"F0 41 10 42 12 40 01 50 03 6C F7", true, 2, 0, 3},
        RecogniseCase{"F0 41 10 42 12 40 01 50 08 67 F7", true, 2, 0, 0},
        Ignored("F0 41 10 42 12 40 01 50 03 6B F7"),
        RecogniseCase{"F0 41 10 42 12 40 01 52 61 0C F7", true, 3, 0, 340},
        RecogniseCase{"F0 41 10 42 12 40 01 52 46 27 F7", true, 3, 0, 50},
        RecogniseCase{"F0 41 10 42 12 40 01 52 4F 1E F7", true, 3, 0, 95},
        RecogniseCase{"F0 41 10 42 12 40 01 52 73 7A F7", true, 3, 0, 1000},
        RecogniseCase{"F0 41 10 42 12 40 01 52 6D 00 F7", true, 3, 0, 700},  // sum 256
        RecogniseCase{"F0 41 10 42 12 40 01 52 74 79 F7", true, 3, 0, 340},  // 116: default
        Ignored("F0 41 10 42 12 40 01 52 61 0D F7"),
        RecogniseCase{"F0 41 10 42 12 40 01 58 40 27 F7", true, 4, 0, 100},
        RecogniseCase{"F0 41 10 42 12 40 01 58 00 67 F7", true, 4, 0, 0},
        RecogniseCase{"F0 41 10 42 12 40 01 58 7F 68 F7", true, 4, 0, 198},
        RecogniseCase{"F0 41 10 42 12 40 01 58 20 47 F7", true, 4, 0, 50},
        RecogniseCase{"F0 41 10 42 12 40 01 58 01 66 F7", true, 4, 0, 2},  // truncates to zero
        Ignored("F0 41 10 42 12 40 01 58 40 28 F7"),
        Ignored("F0 41 10 42 12 40 01 5A 00 65 F7"),  // other delay parameter
        Ignored("F0 41 10 42 12 40 01 F7"),
        // XG part mode
        RecogniseCase{"F0 43 10 4C 08 03 07 01 F7", true, 1, 3, -1},
        RecogniseCase{"F0 43 10 4C 08 03 07 02 F7", true, 1, 3, 1},
        RecogniseCase{"F0 43 10 4C 08 0F 07 00 F7", true, 1, 15, 0},
        RecogniseCase{"F0 43 10 4C 08 00 07 05 F7", true, 1, 0, 4},
        Ignored("F0 43 10 4C 08 10 07 01 F7"),  // no part 16
        Ignored("F0 43 10 4C 08 03 06 01 F7"), Ignored("F0 43 10 4C 08 03 07 F7"),
        Ignored("F0 43 11 4C 08 03 07 01 F7"),
        // XG system on: device 10, nothing more or less
        RecogniseCase{"F0 43 10 4C 00 00 7E 00 F7", true, 7, 0, 0},
        Ignored("F0 43 11 4C 00 00 7E 00 F7"), Ignored("F0 43 10 4C 00 00 7E 00 00 F7"),
        Ignored("F0 43 10 4C 00 00 7F 00 F7"),  // XG all parameter reset
        // Too short to hold a body, and everything else
        Ignored(""), Ignored("F0"), Ignored("F0 F7"), Ignored("F0 7D 01 F7"),
        Ignored("F0 7E 7F 06 01 F7")),
    CaseName);

TEST(GsDelayTimeMs, FollowsTheTableAtEveryBoundary) {
  const std::pair<int, int> table[] = {{0, 300},    {1, 9},     {44, 9},    {45, 10},   {54, 19},
                                       {55, 20},    {69, 48},   {70, 50},   {79, 95},   {80, 100},
                                       {89, 190},   {90, 200},  {97, 340},  {104, 480}, {105, 500},
                                       {115, 1000}, {116, 300}, {127, 300}, {-1, 300}};
  for (auto [v, ms] : table) EXPECT_EQ(GsDelayTimeMs(v), ms) << v;
}

TEST(RolandChecksumValid, SumsAddressAndDataOnly) {
  const auto body = Bytes("41 10 42 12 40 01 52 6D 00");
  EXPECT_TRUE(RolandChecksumValid(body.data(), static_cast<int>(body.size())));
  const auto five = Bytes("41 10 42 12 00");
  EXPECT_TRUE(RolandChecksumValid(five.data(), 5));  // no address: sum 0, checksum 0
  EXPECT_FALSE(RolandChecksumValid(five.data(), 4));
  // The manufacturer header does not count: changing it keeps the checksum valid.
  auto other = body;
  other[1] = 0x11;
  EXPECT_TRUE(RolandChecksumValid(other.data(), static_cast<int>(other.size())));
}

TEST(SysExBuffer, PortBuffersStartZeroedWithTheirBlocks) {
  SysExPortBuffers buffers;
  for (int p = 0; p < 2; ++p) {
    ASSERT_NE(buffers[p].data, nullptr);
    EXPECT_EQ(buffers[p].bufferLength, kSysExBufferLength);
    EXPECT_EQ(buffers[p].bytesRecorded, 0u);
    for (std::size_t i = 0; i < kSysExBlockSize; ++i) ASSERT_EQ(buffers[p].data[i], 0) << i;
  }
  EXPECT_NE(buffers[0].data, buffers[1].data);
  SysExRecognition r;
  EXPECT_FALSE(RecogniseSysEx(buffers[0], r));  // nothing recorded
}

TEST(SysExBuffer, LongMessagesAreCutToTheBuffer) {
  SysExPortBuffers buffers;
  std::vector<std::uint8_t> longGmOn = Bytes("F0 7E 7F 09 01");
  longGmOn.resize(3000, 0x11);
  longGmOn.back() = 0xF7;
  EXPECT_EQ(FillSysExBuffer(buffers[0], longGmOn.data(), longGmOn.size()), kSysExBufferLength);
  EXPECT_EQ(buffers[0].bytesRecorded, kSysExBufferLength);
  EXPECT_EQ(buffers[0].data[kSysExBufferLength], 0);  // nothing written past the buffer
  SysExRecognition r;
  EXPECT_FALSE(RecogniseSysEx(buffers[0], r));

  // A universal master volume cut short still carries its volume in the first bytes.
  std::vector<std::uint8_t> longVolume = Bytes("F0 7F 7F 04 01 00 22");
  longVolume.resize(2500, 0x00);
  FillSysExBuffer(buffers[1], longVolume.data(), longVolume.size());
  ASSERT_TRUE(RecogniseSysEx(buffers[1], r));
  EXPECT_EQ(r.SysExValue, 0x22);
}

TEST(SysExBuffer, AHeaderClaimingMoreThanTheBlockIsNotReadPastIt) {
  SysExPortBuffers buffers;
  const auto m = Bytes("F0 41 10 42 12 40 00 04");
  FillSysExBuffer(buffers[0], m.data(), m.size());
  buffers[0].bytesRecorded = 0xFFFFFFFFu;  // a broken header; sanitizers catch any overread
  SysExRecognition r;
  RecogniseSysEx(buffers[0], r);
  SysExBuffer none;
  none.bytesRecorded = 10;
  EXPECT_FALSE(RecogniseSysEx(none, r));
  EXPECT_EQ(FillSysExBuffer(none, m.data(), m.size()), 0u);
}

}  // namespace
}  // namespace tavik

// ---------------------------------------------------------------------------------------------
// Carrying out recognised messages, through the engine's input callback as a port delivers them.

namespace tavik {
namespace {

class ApplySysExTest : public testing::Test {
 protected:
  void SetUp() override {
    e.synth = &synth;
    e.SynthStream = synth.StreamCreate(32, 0, 44100);
    e.LastChannel = 31;
    SetDrumMapString(e, kDefaultDrumMap);
    for (int ch = 0; ch < kMaxChannels; ++ch) e.DrumChannel[ch] = e.DrumMapString[ch] != '0';
    synth.Clear();
  }

  void Feed(int port, const std::string& hex) {
    const std::vector<std::uint8_t> m = Bytes(hex);
    FillSysExBuffer(buffers[port], m.data(), m.size());
    MidiInputCallback(e, kMimLongData, port, 0, &buffers[port]);
  }

  std::vector<std::pair<int, int>> Notifications() {
    std::vector<std::pair<int, int>> out;
    int code = 0, value = 0;
    while (PollNotify(e, code, value)) out.emplace_back(code, value);
    return out;
  }

  static int Count(const std::vector<RecordedEvent>& events, std::uint32_t event) {
    int n = 0;
    for (const RecordedEvent& r : events) n += r.event == event;
    return n;
  }

  Engine e;
  RecordingSynth synth;
  SysExPortBuffers buffers;
};

TEST_F(ApplySysExTest, GmSystemOnReloadsThePortsDrumFlagsResetsAllAndSendsVolumes) {
  e.DrumChannel[3] = true;    // port 0: set by a GS message, must survive
  e.DrumChannel[20] = true;   // port 1: back to the map
  e.DrumChannel[25] = false;  // port 1: the map's drum channel
  e.SysExMasterVolume = 10;
  Feed(1, "F0 7E 7F 09 01 F7");
  EXPECT_TRUE(e.DrumChannel[3]);
  EXPECT_FALSE(e.DrumChannel[20]);
  EXPECT_TRUE(e.DrumChannel[25]);
  EXPECT_TRUE(e.DrumChannel[9]);
  EXPECT_EQ(e.SysExMasterVolume, 127);
  EXPECT_TRUE(e.EffectsDirty);

  const std::vector<RecordedEvent> events = synth.TakeEvents();
  EXPECT_EQ(Count(events, kEventSoundOff), 32);  // both ports reset
  EXPECT_EQ(Count(events, kEventDrums), 32);
  ASSERT_GE(events.size(), 32u);
  for (int ch = 0; ch < 32; ++ch) {  // the volumes come last, in channel order
    EXPECT_EQ(events[events.size() - 32 + ch], (RecordedEvent{ch, kEventVolume, 100})) << ch;
  }
  EXPECT_EQ(Notifications(), (std::vector<std::pair<int, int>>{{2, -2}, {5, 127}}));

  Feed(0, "F0 7E 10 09 01 F7");  // another device number
  EXPECT_TRUE(synth.TakeEvents().empty());
}

TEST_F(ApplySysExTest, GsResetAndSystemModeFollowTheOptionAndKeepDrumFlags) {
  for (const char* m : {"F0 41 10 42 12 40 00 7F 00 41 F7", "F0 41 10 42 12 00 00 7F 00 01 F7",
                        "F0 41 10 42 12 00 00 7F 01 00 F7"}) {
    e.GSResetEnabled = true;
    e.DrumChannel[5] = true;  // from an earlier drum part message, not in the map
    Feed(0, m);
    EXPECT_TRUE(e.DrumChannel[5]) << m;
    const std::vector<RecordedEvent> events = synth.TakeEvents();
    EXPECT_EQ(Count(events, kEventSoundOff), 32) << m;
    EXPECT_EQ(Count(events, kEventVolume), 0) << m;           // volumes are not re-sent
    EXPECT_EQ(Count(events, kEventDrumLevel), 3 * 128) << m;  // channels 5, 9 and 25
    Notifications();

    e.GSResetEnabled = false;
    Feed(0, m);
    EXPECT_TRUE(synth.TakeEvents().empty()) << m;
    EXPECT_TRUE(Notifications().empty()) << m;
  }
}

TEST_F(ApplySysExTest, GsDrumPartSetsTheChannelAndItsMapWithoutProgramEvents) {
  Feed(1, "F0 41 10 42 12 40 1A 15 02 0F F7");  // part 10 of port 1: channel 26, map 2
  EXPECT_TRUE(e.DrumChannel[26]);
  EXPECT_EQ(e.DrumMapNumber[26], 2);
  EXPECT_TRUE(e.PresetChanged[26]);
  std::vector<RecordedEvent> events = synth.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], (RecordedEvent{26, kEventDrums, 1}));
  EXPECT_EQ(Count(events, kEventProgram) + Count(events, kEventBank), 0);
  for (const RecordedEvent& r : events) EXPECT_EQ(r.channel, 26);

  Feed(1, "F0 41 10 42 12 40 1A 15 00 11 F7");  // normal part: melodic, map number kept
  EXPECT_FALSE(e.DrumChannel[26]);
  EXPECT_EQ(e.DrumMapNumber[26], 2);
  events = synth.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], (RecordedEvent{26, kEventDrums, 0}));
}

TEST_F(ApplySysExTest, XgPartModeKeepsTheMapWithoutNumberAndSetsItOtherwise) {
  e.DrumMapNumber[3] = 2;
  Feed(0, "F0 43 10 4C 08 03 07 01 F7");
  EXPECT_TRUE(e.DrumChannel[3]);
  EXPECT_EQ(e.DrumMapNumber[3], 2);
  Feed(0, "F0 43 10 4C 08 03 07 02 F7");
  EXPECT_TRUE(e.DrumChannel[3]);
  EXPECT_EQ(e.DrumMapNumber[3], 1);
  Feed(0, "F0 43 10 4C 08 03 07 00 F7");
  EXPECT_FALSE(e.DrumChannel[3]);
  EXPECT_EQ(e.DrumMapNumber[3], 1);
}

TEST_F(ApplySysExTest, DelayMessagesOnlyNotifyTheWindow) {
  Feed(0, "F0 41 10 42 12 40 01 50 03 6C F7");
  Feed(0, "F0 41 10 42 12 40 01 52 61 0C F7");
  Feed(1, "F0 41 10 42 12 40 01 58 7F 68 F7");
  EXPECT_TRUE(synth.TakeEvents().empty());
  EXPECT_EQ(Notifications(), (std::vector<std::pair<int, int>>{{2, 3}, {3, 340}, {4, 198}}));
  EXPECT_TRUE(e.EffectsDirty);
}

TEST_F(ApplySysExTest, MasterVolumeAndKeyShift) {
  e.MasterScale = 112;
  Feed(0, "F0 7F 7F 04 01 00 40 F7");
  EXPECT_EQ(e.SysExMasterVolume, 64);
  EXPECT_EQ(synth.TakeEvents(),
            (std::vector<RecordedEvent>{{0, kEventMasterVolume, 65 * 112 - 1}}));
  EXPECT_EQ(Notifications(), (std::vector<std::pair<int, int>>{{5, 64}}));
  Feed(0, "F0 41 10 42 12 40 00 04 7F 3D F7");
  EXPECT_EQ(e.SysExMasterVolume, 127);
  synth.TakeEvents();

  e.LastChannel = 15;  // one port: only its channels are transposed
  Feed(0, "F0 41 10 42 12 40 00 05 34 07 F7");
  std::vector<RecordedEvent> want;
  for (int ch = 0; ch < 16; ++ch) want.push_back({ch, kEventTranspose, 88});
  EXPECT_EQ(synth.TakeEvents(), want);
}

TEST_F(ApplySysExTest, UnrecognisedAndOutOfRangeChangeNothing) {
  Feed(0, "F0 43 10 4C 00 00 7F 00 F7");        // XG all parameter reset
  Feed(0, "F0 41 10 42 12 40 00 7F 00 40 F7");  // GS reset, wrong checksum
  EXPECT_TRUE(synth.TakeEvents().empty());
  EXPECT_FALSE(e.EffectsDirty);

  e.LastChannel = 15;
  SysExRecognition r;
  r.SysExResult = kSysExDrumPart;
  r.SysExPart = 4;
  r.SysExValue = 1;
  ApplySysEx(e, 1, r);  // port 1 has no channels in one-port mode
  ApplySysEx(e, 2, r);
  r.SysExPart = 16;
  ApplySysEx(e, 0, r);
  EXPECT_TRUE(synth.TakeEvents().empty());
  EXPECT_FALSE(e.DrumChannel[20]);
}

}  // namespace
}  // namespace tavik
