// The channels window's model: the rule's words for each case in both languages, and a row's
// texts (kind with drum map and kit, mode, received values, preset, controllers, meter).
#include "app/channels_model.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Bank 8 and program 25 are fixed here because the expected words quote them. The drum flag
// follows from `by`, so a row built here cannot name a drum source without being a drum part.
ChannelRow Row(PresetRule rule, DrumSource by = DrumSource::kNotDrum, bool locked = false) {
  ChannelRow r;
  r.rule = rule;
  r.drumBy = by;
  r.drum = by != DrumSource::kNotDrum;
  r.locked = locked;
  r.askedBank = 8;
  r.askedProgram = 25;
  return r;
}

// The words are built around the rule: a lock puts its word in front, and a drum source adds its
// reason after a semicolon. The group's choice replaces the words of an exact preset.
TEST(ChannelsModel, RuleWordsForEveryCase) {
  const struct {
    ChannelRow row;
    bool groupChoice;
    const char* ko;
    const char* en;
  } kCases[] = {
      {Row(PresetRule::kExact), false, "정확한 프리셋", "exact preset"},
      {Row(PresetRule::kExact), true, "그룹이 고른 폰트", "group's font choice"},
      {Row(PresetRule::kBankFallback), false, "뱅크 0으로 대체 (요청한 뱅크 8)",
       "bank 0 instead (bank asked 8)"},
      {Row(PresetRule::kKitFallback, DrumSource::kDrumMap), false,
       "표준 킷으로 대체 (요청한 킷 25); 드럼 맵으로 드럼 파트",
       "standard kit instead (kit asked 25); drum part by the drum map"},
      {Row(PresetRule::kDisabled), false, "꺼진 프리셋: 뱅크 0 (요청한 뱅크 8)",
       "disabled preset: bank 0 (bank asked 8)"},
      {Row(PresetRule::kExact, DrumSource::kSysEx), false, "정확한 프리셋; SysEx로 드럼 파트",
       "exact preset; drum part by SysEx"},
      {Row(PresetRule::kExact, DrumSource::kXgBank), false,
       "정확한 프리셋; XG 드럼 뱅크로 드럼 파트", "exact preset; drum part by an XG drum bank"},
      {Row(PresetRule::kBankFallback, DrumSource::kNotDrum, true), false,
       "잠김: 뱅크 0으로 대체 (요청한 뱅크 8)", "locked: bank 0 instead (bank asked 8)"},
      {Row(PresetRule::kNone), false, "프리셋 없음", "no preset"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RuleWords(c.row, c.groupChoice, UiLanguage::Korean), c.ko);
    EXPECT_EQ(RuleWords(c.row, c.groupChoice, UiLanguage::English), c.en);
  }
}

TEST(ChannelsModel, RowTexts) {
  ChannelRow r = Row(PresetRule::kExact, DrumSource::kSysEx);
  // Channels count from 0 in groups of 16: 25 = 16 + 9 is the tenth channel of the second group,
  // shown as 2-10.
  r.channel = 25;
  r.drumMap = 2;
  r.mode = kModeGs;
  r.bankMsb = 0;
  r.bankLsb = 3;
  r.program = 25;
  // The key packs bank * 256 + program, which the text splits again into 128:25.
  r.presetKey = 128 * 256 + 25;
  // Pan is shown as the distance from the centre 64: 64 - 40 = 24 to the left.
  r.pan = 40;
  r.sustain = true;
  r.level = 1.0f;
  r.muted = true;
  r.audible = false;
  const ChannelRowTexts t =
      DescribeChannel(r, {"Fluid.sf2", "Electronic", false}, UiLanguage::English);
  EXPECT_EQ(t.channel, "2-10");
  EXPECT_EQ(t.kind, "drum (map 2, kit 25)");
  EXPECT_EQ(t.mode, "GS");
  EXPECT_EQ(t.received, "0:3:25");
  EXPECT_EQ(t.preset, "Fluid.sf2 128:25 Electronic");
  EXPECT_EQ(t.pan, "L24");
  EXPECT_EQ(t.sustain, "on");
  EXPECT_EQ(t.meter, 100);
  EXPECT_TRUE(t.muted);
  EXPECT_TRUE(t.dimmed);

  // The expected meters fit a decibel scale with -60 dB at 0 and full level at 100: 0.1 is -20 dB,
  // and 40 of 60 dB is 67 percent. Levels beyond either end stay at 0 or 100.
  const struct {
    float level;
    int meter;
  } kMeter[] = {{0.0f, 0}, {0.001f, 0}, {0.01f, 33}, {0.1f, 67}, {2.0f, 100}};
  for (const auto& m : kMeter) {
    r.level = m.level;
    EXPECT_EQ(DescribeChannel(r, {}, UiLanguage::Korean).meter, m.meter) << m.level;
  }
  r.presetKey = -1;
  EXPECT_EQ(DescribeChannel(r, {}, UiLanguage::Korean).preset, "-");
}

}  // namespace
}  // namespace tavik
