// XG mode: after an XG System On, bank MSB 126/127 with a program change makes a channel a drum
// part and a melodic bank makes it melodic again; a GM or GS reset ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/engine_harness.h"
#include "engine/sysex.h"

namespace tavik {
namespace {

constexpr const char* kXgOn = "F0 43 10 4C 00 00 7E 00 F7";
constexpr const char* kGmOn = "F0 7E 7F 09 01 F7";
constexpr const char* kGsReset = "F0 41 10 42 12 40 00 7F 00 41 F7";
constexpr std::uint32_t kKit = 128 * 256;

struct XgHarness : EngineHarness {
  XgHarness() { Supply({0, 126, 127, 128}); }

  void SysEx(int port, const std::string& hex) {
    std::vector<std::uint8_t> m;
    std::istringstream in(hex);
    std::string b;
    while (in >> b) m.push_back(static_cast<std::uint8_t>(std::stoi(b, nullptr, 16)));
    FillSysExBuffer(buffers[port], m.data(), m.size());
    MidiInputCallback(e, kMimLongData, port, 0, &buffers[port]);
  }
  // Bank MSB then program on channel ch of port 0; returns what the program change sent.
  Events BankProgram(int ch, int msb, int program) {
    Short(0xB0 | ch, 0, msb);
    Take();
    Short(0xC0 | ch, program);
    return Take();
  }

  SysExPortBuffers buffers;
};

TEST(XgMode, DrumBanksMakeADrumPartAndAMelodicBankUndoesIt) {
  for (int msb : {127, 126}) {
    SCOPED_TRACE(msb);
    XgHarness h;
    const Events plain = h.BankProgram(1, msb, 0);  // before XG System On: a melodic preset
    EXPECT_EQ(plain, Concat({{{1, 10, static_cast<std::uint32_t>(msb)}, {1, 2, 0}},
                             PresetEvents(1, 100)}));
    EXPECT_FALSE(h.e.DrumChannel[1]);

    h.SysEx(0, kXgOn);
    EXPECT_TRUE(h.Take().empty());
    h.e.DrumMapNumber[1] = 2;
    EXPECT_EQ(h.BankProgram(1, msb, 25), Concat({{{1, 6, 1}, {1, 2, 25}}, PresetEvents(1, 100)}));
    EXPECT_TRUE(h.e.DrumChannel[1]);
    EXPECT_EQ(h.e.PresetKey[1], kKit + 25);
    EXPECT_EQ(h.e.DrumMapNumber[1], 2);  // the map number and the drum map string stay
    EXPECT_EQ(GetDrumMapString(h.e), kDefaultDrumMap);

    // The other XG drum bank is a kit change on the same part.
    EXPECT_EQ(h.BankProgram(1, 253 - msb, 26), Concat({{{1, 2, 26}}, PresetEvents(1, 100)}));
    EXPECT_EQ(h.e.PresetKey[1], kKit + 26);

    EXPECT_EQ(h.BankProgram(1, 0, 5),
              Concat({{{1, 6, 0}, {1, 10, 0}, {1, 2, 5}}, PresetEvents(1, 100)}));
    EXPECT_FALSE(h.e.DrumChannel[1]);
    EXPECT_EQ(h.e.PresetKey[1], 5);
  }
}

TEST(XgMode, XgDrumPartsChooseTheirKitsAlone) {
  XgHarness h;
  h.SysEx(0, kXgOn);
  h.BankProgram(1, 127, 25);
  h.BankProgram(2, 127, 16);
  ASSERT_EQ(h.e.DrumMapNumber[1], h.e.DrumMapNumber[9]);  // same map: a GS-style group
  // Channel 10's kit change leaves the XG parts alone, and theirs leave channel 10 alone.
  h.Short(0xC9, 40);
  EXPECT_EQ(h.Take(), Concat({{{9, 2, 40}}, PresetEvents(9, 100)}));
  h.Short(0xC1, 32);
  EXPECT_EQ(h.Take(), Concat({{{1, 2, 32}}, PresetEvents(1, 100)}));
  EXPECT_EQ(h.e.ProgramNumber[2], 16);
  EXPECT_EQ(h.e.ProgramNumber[9], 40);
}

TEST(XgMode, ChannelsThatAreDrumsOtherwiseKeepTheirKind) {
  XgHarness h;
  h.SysEx(0, kXgOn);
  h.SysEx(0, "F0 41 10 42 12 40 13 15 02 16 F7");  // GS: channel 3 a drum part of map 2
  h.Take();
  // Channel 10 (drum map) and channel 3 (SysEx) stay drums under a melodic bank.
  for (int ch : {9, 2}) {
    EXPECT_EQ(h.BankProgram(ch, 0, 8), Concat({{{ch, 2, 8}}, PresetEvents(ch, 100)})) << ch;
    EXPECT_TRUE(h.e.DrumChannel[ch]) << ch;
  }
  // A drum part message on an XG drum part takes it over.
  h.BankProgram(4, 127, 0);
  h.SysEx(0, "F0 43 10 4C 08 04 07 01 F7");
  h.Take();
  h.BankProgram(4, 0, 0);
  EXPECT_TRUE(h.e.DrumChannel[4]);
  h.SysEx(0, "F0 43 10 4C 08 04 07 00 F7");
  EXPECT_FALSE(h.e.DrumChannel[4]);
  h.Take();
  EXPECT_EQ(h.BankProgram(4, 127, 0), Concat({{{4, 6, 1}, {4, 2, 0}}, PresetEvents(4, 100)}));
  // So does the user's drum map: made melodic there, a melodic bank has nothing to undo.
  ApplyDrumMapString(h.e, "22220");
  h.Take();
  EXPECT_EQ(h.BankProgram(4, 0, 3), Concat({{{4, 10, 0}, {4, 2, 3}}, PresetEvents(4, 100)}));
}

TEST(XgMode, GmAndGsResetsEndItOnTheirPort) {
  for (const char* reset : {kGmOn, kGsReset}) {
    SCOPED_TRACE(reset);
    XgHarness h;
    h.SysEx(0, kXgOn);
    h.SysEx(1, kXgOn);
    h.BankProgram(1, 127, 0);
    h.OnPort(1, 0xB1, 0, 127);
    h.OnPort(1, 0xC1, 0);
    h.Take();
    ASSERT_TRUE(h.e.DrumChannel[1] && h.e.DrumChannel[17]);

    h.SysEx(0, reset);
    const Events events = h.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), RecordedEvent{1, 6, 0}), events.end());
    EXPECT_FALSE(h.e.DrumChannel[1]);
    EXPECT_TRUE(h.e.DrumChannel[17]);  // port 1 keeps its XG mode and its drum part
    EXPECT_TRUE(h.e.DrumChannel[9]);
    EXPECT_EQ(h.BankProgram(1, 127, 0), Concat({{{1, 10, 127}, {1, 2, 0}}, PresetEvents(1, 100)}));
    h.OnPort(1, 0xB2, 0, 127);
    h.Take();
    h.OnPort(1, 0xC2, 0);
    EXPECT_TRUE(h.e.DrumChannel[18]);
  }
  // The reset button ends it on both ports.
  XgHarness h;
  h.SysEx(1, kXgOn);
  h.OnPort(1, 0xB1, 0, 127);
  h.OnPort(1, 0xC1, 0);
  ASSERT_TRUE(h.e.DrumChannel[17]);
  FullReset(h.e);
  EXPECT_FALSE(h.e.DrumChannel[17]);
  EXPECT_FALSE(h.e.XgMode[1]);
}

}  // namespace
}  // namespace tavik
