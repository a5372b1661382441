// What the channels window ("채널") and `tavik-trace --channels` say about each channel: the
// texts of a row, the words of the rule that chose the preset, and which toggles are on. Without
// the toolkit, so that the window and the trace say the same and tests can read it.
//
// Threads: pure functions, but PresetSourceOf reads the font list: the window thread (or a
// tool's main thread).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/language.h"
#include "engine/channel_snapshot.h"

namespace tavik {

class SoundFonts;

// Where the playing preset comes from: the font list's side of the answer.
struct PresetSource {
  std::string fontFile;      // bare file name; empty when unknown
  std::string presetName;    // empty when unknown
  bool groupChoice = false;  // the group names the font for this preset
};

// The font that supplies preset key (bank * 256 + program) in the list in force.
PresetSource PresetSourceOf(const SoundFonts& fonts, int key);

struct ChannelRowTexts {
  std::string channel;   // "1-10": port and channel, from 1
  std::string kind;      // melodic, or drum with its map and kit
  std::string mode;      // GM, GS, XG or "-"
  std::string received;  // "MSB:LSB:program" as received
  std::string preset;    // "font.sf2 8:5 Name", or "-"
  std::string rule;      // RuleWords
  std::string volume, expression, pan, sustain, bendRange, held;
  int meter = 0;  // 0-100
  bool locked = false, muted = false, soloed = false;
  bool dimmed = false;  // not heard: muted, or another channel is soloed
};

// The rule in words ("정확한 프리셋" / "exact preset"), with the bank or kit asked for where a
// fallback took another, the drum part's origin and the lock.
std::string RuleWords(const ChannelRow& row, bool groupChoice, UiLanguage language);
ChannelRowTexts DescribeChannel(const ChannelRow& row, const PresetSource& source,
                                UiLanguage language);
// The column headers, in order: channel, kind, mode, received, preset, rule, volume, expression,
// pan, sustain, bend range, held notes, level, lock, mute, solo.
std::vector<std::string> ChannelColumnTitles(UiLanguage language);
// One line per channel, tab-separated, for the trace.
std::string FormatChannelTable(const ChannelSnapshot& snapshot,
                               const std::function<PresetSource(int key)>& source,
                               UiLanguage language);

}  // namespace tavik
