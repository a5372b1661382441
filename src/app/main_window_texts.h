// What the main window shows, decided without the toolkit: status texts, the master volume hint,
// which dropped files it takes, the folded and unfolded heights, and the label double-click
// values of the front panel.
#pragma once

#include <cstdint>
#include <string>

namespace tavik {

constexpr int kMainClientWidth = 380;
constexpr int kMainFoldedHeight = 215;
constexpr int kMainUnfoldedHeight = 476;

// "#,##0 Bytes" with the locale's thousands separator (UTF-8; "," by default):
// 1234567 -> "1,234,567 Bytes", "1.234.567 Bytes" with ".".
std::string FormatLoadedBytes(std::uint64_t bytes, const std::string& separator = ",");
// The voice count as the shortest decimal text: 12 -> "12", 2.5 -> "2.5".
std::string FormatVoiceCount(float voices);
// The master volume slider's hint after the master volume was applied:
// "Master:(87%) SysEx:(100%)", both percentages truncated.
std::string MasterVolumeHint(std::int32_t masterScale, std::int32_t sysExMasterVolume);
// True when a dropped file is a soundfont or a soundfont group (".sf2", ".sfg", any case).
bool IsSoundFontFileName(const std::string& path);
// The bare file name the soundfont button shows.
std::string BareFileName(const std::string& path);

// Positions a double click on a front panel label puts on its slider.
constexpr int kVolumeLabelValue = 26;  // Label3 -> tbVolume
constexpr int kGlobalLabelValue = 0;   // Label30, Label31, Label32 -> tbReverb, tbChorus, tbStereo

}  // namespace tavik
