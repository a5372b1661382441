/*
 * Turns the state of the MIDI channels into display text, in Korean or English. PresetSourceOf
 * looks up which font and preset name stand behind a preset key, and DescribeChannel combines that
 * with a channel's row into one text per column, leaving the reason for the preset to RuleWords.
 * FormatChannelTable runs this over a whole snapshot and returns tab-separated lines under a title
 * line. Nothing here changes the fonts or the snapshot, and the only data shared between calls is
 * the constant word tables.
 */
#include "app/channels_model.h"

#include <algorithm>
#include <cmath>

#include "soundfont/fonts.h"

namespace tavik {

namespace {

struct Words {
  const char* ko;
  const char* en;
};

// Korean is the source text; the English beside it is also in the translation file.
constexpr Words kExact{"정확한 프리셋", "exact preset"};
constexpr Words kGroupChoice{"그룹이 고른 폰트", "group's font choice"};
// The parenthesis is left open on purpose: RuleWords appends the number asked for and the closing
// one. The kit and disabled texts work the same way.
constexpr Words kBankFallback{"뱅크 0으로 대체 (요청한 뱅크 ", "bank 0 instead (bank asked "};
constexpr Words kKitFallback{"표준 킷으로 대체 (요청한 킷 ", "standard kit instead (kit asked "};
constexpr Words kDisabled{"꺼진 프리셋: 뱅크 0 (요청한 뱅크 ",
                          "disabled preset: bank 0 (bank asked "};
constexpr Words kNoPreset{"프리셋 없음", "no preset"};
constexpr Words kBySysEx{"SysEx로 드럼 파트", "drum part by SysEx"};
constexpr Words kByMap{"드럼 맵으로 드럼 파트", "drum part by the drum map"};
constexpr Words kByXg{"XG 드럼 뱅크로 드럼 파트", "drum part by an XG drum bank"};
constexpr Words kLocked{"잠김", "locked"};
constexpr Words kMelodic{"멜로디", "melodic"};
constexpr Words kDrum{"드럼", "drum"};
constexpr Words kMap{"맵 ", "map "};
constexpr Words kKit{"킷 ", "kit "};
constexpr Words kOn{"켬", "on"};
constexpr Words kOff{"끔", "off"};
// The order is the column order. FormatChannelTable writes its fields in the same sequence and
// leaves out the last four titles, so a new column has to be placed in both.
constexpr Words kTitles[] = {{"포트-채널", "Port-ch"},
                             {"종류", "Kind"},
                             {"모드", "Mode"},
                             {"받은 값", "Received"},
                             {"연주 프리셋", "Playing"},
                             {"이유", "Why"},
                             {"볼륨", "Volume"},
                             {"익스프레션", "Expression"},
                             {"팬", "Pan"},
                             {"서스테인", "Sustain"},
                             {"벤드 범위", "Bend range"},
                             {"누른 음", "Held"},
                             {"레벨", "Level"},
                             {"잠금", "Lock"},
                             {"뮤트", "Mute"},
                             {"솔로", "Solo"}};

// Any language other than Korean gets the English text.
const char* Say(const Words& w, UiLanguage l) { return l == UiLanguage::Korean ? w.ko : w.en; }

std::string ModeText(StreamMode m) {
  switch (m) {
    case kModeGm:
      return "GM";
    case kModeGs:
      return "GS";
    case kModeXg:
      return "XG";
    default:
      return "-";
  }
}

std::string Key(int bank, int program) {
  return std::to_string(bank) + ":" + std::to_string(program);
}

}  // namespace

// A key is bank * 256 + program, and a negative one means no preset, which gives an empty result.
// The fields are filled step by step, so an early return keeps what is already known.
PresetSource PresetSourceOf(const SoundFonts& fonts, int key) {
  PresetSource out;
  if (key < 0) return out;
  bool chosen = false;
  const int p = fonts.FontForPresetKey(key, &chosen);
  // Stored before the checks on p, so the flag survives even when no usable font is found.
  out.groupChoice = chosen;
  const TFontList& list = fonts.FontList();
  // Besides a negative index and the disabled marker, an index past the end of the list is
  // refused, since p is used as a subscript next.
  if (p < 0 || p == kFontDisabled || p >= static_cast<int>(list.size())) return out;
  const TFontRec& rec = list[static_cast<std::size_t>(p)];
  out.fontFile = rec.FontName;
  // For example, key 2052 is bank 8, program 4.
  const int bank = key / 256, program = key % 256;
  // PresetNames is indexed only once the font is known to have the preset. Otherwise the name
  // stays empty while the font file is still reported.
  if (rec.HasPreset(bank, program))
    out.presetName =
        rec.PresetNames[static_cast<std::size_t>(bank)][static_cast<std::size_t>(program)];
  return out;
}

// Builds the reason in three parts: how the preset was found, then what made the channel a drum
// part, if anything, and in front of both the lock. A locked drum channel can read "locked: exact
// preset; drum part by SysEx".
std::string RuleWords(const ChannelRow& row, bool groupChoice, UiLanguage l) {
  std::string s;
  switch (row.rule) {
    case PresetRule::kNone:
      s = Say(kNoPreset, l);
      break;
    case PresetRule::kExact:
      // groupChoice matters only for an exact match; the other rules name their own cause.
      s = Say(groupChoice ? kGroupChoice : kExact, l);
      break;
    case PresetRule::kBankFallback:
      s = std::string(Say(kBankFallback, l)) + std::to_string(row.askedBank) + ")";
      break;
    case PresetRule::kKitFallback:
      // On a drum part the program number selects the kit, so askedProgram is shown here where the
      // bank rules show askedBank.
      s = std::string(Say(kKitFallback, l)) + std::to_string(row.askedProgram) + ")";
      break;
    case PresetRule::kDisabled:
      s = std::string(Say(kDisabled, l)) + std::to_string(row.askedBank) + ")";
      break;
  }
  switch (row.drumBy) {
    case DrumSource::kSysEx:
      s += std::string("; ") + Say(kBySysEx, l);
      break;
    case DrumSource::kDrumMap:
      s += std::string("; ") + Say(kByMap, l);
      break;
    case DrumSource::kXgBank:
      s += std::string("; ") + Say(kByXg, l);
      break;
    case DrumSource::kNotDrum:
      break;
  }
  if (row.locked) s = std::string(Say(kLocked, l)) + ": " + s;
  return s;
}

ChannelRowTexts DescribeChannel(const ChannelRow& row, const PresetSource& source, UiLanguage l) {
  ChannelRowTexts t;
  // Channels count from 0 across ports of 16, but are shown from 1: channel 17 becomes "2-2".
  t.channel = std::to_string(row.channel / 16 + 1) + "-" + std::to_string(row.channel % 16 + 1);
  // The kit is the one asked for, which may differ from the one playing; the preset column shows
  // the latter.
  t.kind = row.drum
               ? std::string(Say(kDrum, l)) + " (" + Say(kMap, l) + std::to_string(row.drumMap) +
                     ", " + Say(kKit, l) + std::to_string(row.askedProgram) + ")"
               : Say(kMelodic, l);
  t.mode = ModeText(row.mode);
  t.received = std::to_string(row.bankMsb) + ":" + std::to_string(row.bankLsb) + ":" +
               std::to_string(row.program);
  // Without a preset the source is ignored, and a plain dash stands in the column.
  if (row.presetKey < 0) {
    t.preset = "-";
  } else {
    // The key is always shown, with the font before it and the name after it when known, as in
    // "font.sf2 8:4 Name".
    t.preset = Key(row.presetKey / 256, row.presetKey % 256);
    if (!source.fontFile.empty()) t.preset = source.fontFile + " " + t.preset;
    if (!source.presetName.empty()) t.preset += " " + source.presetName;
  }
  t.rule = RuleWords(row, source.groupChoice, l);
  t.volume = std::to_string(row.volume);
  t.expression = std::to_string(row.expression);
  // 64 is the centre and the number is the distance from it: 0 gives "L64" and 127 gives "R63".
  t.pan = row.pan == 64 ? "C"
                        : (row.pan < 64 ? "L" + std::to_string(64 - row.pan)
                                        : "R" + std::to_string(row.pan - 64));
  t.sustain = Say(row.sustain ? kOn : kOff, l);
  t.bendRange = std::to_string(row.bendRange);
  t.held = std::to_string(row.heldNotes);
  // Meter in dB over 60 dB: full scale 100, -60 dB and below 0.
  const float level = std::clamp(row.level, 0.0f, 1.0f);
  // A level of 0.1 is -20 dB, a third of the range down, and gives 67. The first test also keeps
  // zero away from log10, which would return minus infinity.
  t.meter =
      level <= 0.001f ? 0 : static_cast<int>(std::lround(100.0 + 100.0 / 3.0 * std::log10(level)));
  t.meter = std::clamp(t.meter, 0, 100);
  t.locked = row.locked;
  t.muted = row.muted;
  t.soloed = row.soloed;
  // Follows audible rather than muted, so a channel silenced without its own mute set is dimmed
  // too.
  t.dimmed = !row.audible;
  return t;
}

std::vector<std::string> ChannelColumnTitles(UiLanguage l) {
  std::vector<std::string> out;
  for (const Words& w : kTitles) out.emplace_back(Say(w, l));
  return out;
}

// Writes 12 columns per line, separated by tabs. source may be empty, in which case the preset
// column shows only the key.
std::string FormatChannelTable(const ChannelSnapshot& snapshot,
                               const std::function<PresetSource(int key)>& source, UiLanguage l) {
  std::string out;
  const std::vector<std::string> titles = ChannelColumnTitles(l);
  // Adding 4 to i, rather than subtracting it from the unsigned size, cannot wrap round if there
  // are fewer than four titles.
  for (std::size_t i = 0; i + 4 < titles.size(); ++i) {  // the meter and toggles stay out
    out += i ? "\t" : "";
    out += titles[i];
  }
  out += "\n";
  for (int ch = 0; ch < snapshot.channels; ++ch) {
    // snapshot.channels must not exceed the number of rows, as the index is not checked here.
    const ChannelRow& r = snapshot.rows[static_cast<std::size_t>(ch)];
    // source is called for channels without a preset too, so it must accept a negative key, as
    // PresetSourceOf does.
    const ChannelRowTexts t = DescribeChannel(r, source ? source(r.presetKey) : PresetSource{}, l);
    // Eleven fields, each followed by a tab; held comes last and ends the line, so no line has a
    // trailing tab.
    for (const std::string* f : {&t.channel, &t.kind, &t.mode, &t.received, &t.preset, &t.rule,
                                 &t.volume, &t.expression, &t.pan, &t.sustain, &t.bendRange})
      out += *f + "\t";
    out += t.held + "\n";
  }
  return out;
}

}  // namespace tavik
