// What the configuration dialog shows and applies, without the widgets: the state of its controls
// as plain values, filled from the settings, reset to the defaults, and applied back with the
// fallbacks and limits of each field. The settings change in memory only; they reach the file at
// shut-down and the engine at the next start.
#pragma once

#include <array>
#include <string>

#include "settings/kvs.h"

namespace tavik {

// Items of the drop-down lists; the position of an item is its stored value where the setting
// is an index ("Priority", "LoadingType").
inline constexpr std::array<int, 5> kConfigSampleRates = {11025, 22050, 44100, 48000, 96000};
inline constexpr std::array<const char*, 5> kConfigPriorityItems = {"높음", "조금 높음", "보통",
                                                                    "조금 낮음", "낮음"};
inline constexpr std::array<const char*, 3> kConfigLoadingItems = {"실시간", "사용악기",
                                                                   "전체악기"};

// The controls of the dialog. A list index of -1 means nothing is selected.
struct ConfigForm {
  bool useASIO = false;     // cbUseASIO ("JACK 사용")
  bool use2Port = false;    // cbUse2Port
  bool useFloat = false;    // cbUseFloat
  bool useSinc = false;     // cbUseSinc
  int sampleRateIndex = 2;  // cbSampleRate
  std::string poly;         // edPoly
  std::string latency;      // edLatency
  std::string resetDelay;   // edResetDelay
  std::string defReverb;    // edDefReverb
  std::string drumMap2;     // edDrumMap2
  int loadingType = -1;     // cbLoadingType
  int priority = -1;        // cbPriority

  bool operator==(const ConfigForm&) const = default;

  // Click handlers of the check boxes. The ASIO box's handler is shared by the sinc and
  // two-port boxes: JACK output and floating-point samples exclude each other.
  void cbUseASIOClick() {
    if (useASIO) useFloat = false;
  }
  void cbUseFloatClick() {
    if (useFloat) useASIO = false;
  }
};

// The list position of a sample rate; any other rate gives the position of 44100.
int SampleRateIndex(int rate);

// ShowSettings: the controls from the settings, each check box running its click handler when
// its state changes, in the dialog's order (so stored ASIO and float both on show float only).
ConfigForm FillConfigForm(const TKVS& settings);

// btDefaultClick: the controls' default values (the settings are not touched).
ConfigForm DefaultConfigForm();

// btApplyClick: the controls into the settings. Texts that are not integers give the fallbacks
// (voices 256, latency 100, reset delay 10, reverb 40), then the limits apply (32..1000,
// 50..2000, 5..600, 0..127). Nothing selected leaves the sample rate as it was.
void ApplyConfigForm(const ConfigForm& form, TKVS& settings);

// The text as an integer (optional blanks around an optional sign and decimal digits, within
// 32 bits), else fallback.
int IntOrFallback(const std::string& text, int fallback);

}  // namespace tavik
