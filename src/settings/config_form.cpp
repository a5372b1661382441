/*
 * Moves the dialog's plain values to and from the stored settings. Filling turns numbers into text
 * and stored positions into list indexes, while applying sends the text back through IntOrFallback
 * and a clamp, so whatever was typed ends as a number in range. A list index of -1 means no
 * selection and leaves the stored value alone on the way back. Nothing here touches widgets or
 * files.
 */
#include "settings/config_form.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace tavik {

int SampleRateIndex(int rate) {
  for (std::size_t i = 0; i < kConfigSampleRates.size(); ++i)
    if (kConfigSampleRates[i] == rate) return static_cast<int>(i);
  // This is the position of 44100 in kConfigSampleRates and has to follow it if the list is
  // reordered.
  return 2;  // 44100
}

ConfigForm FillConfigForm(const TKVS& s) {
  ConfigForm f;
  const auto& k = s.KVS;
  f.sampleRateIndex = SampleRateIndex(k.SampleRate);
  // Each box's handler runs only when its state changes, as a click would have it.
  auto set = [&f](bool& box, bool value, void (ConfigForm::*click)()) {
    // The boxes start false, so a handler runs just for a setting stored as 1. With UseASIO and
    // UseFloat both 1, the first call ticks useASIO, then the float call ticks useFloat and its
    // handler clears useASIO.
    if (box == value) return;
    box = value;
    (f.*click)();
  };
  set(f.useASIO, k.UseASIO == 1, &ConfigForm::cbUseASIOClick);
  set(f.useSinc, k.UseSinc == 1, &ConfigForm::cbUseASIOClick);
  set(f.use2Port, k.Use2Port == 1, &ConfigForm::cbUseASIOClick);
  f.poly = std::to_string(k.Voices);
  f.latency = std::to_string(k.Latency);
  set(f.useFloat, k.UseFloat == 1, &ConfigForm::cbUseFloatClick);
  f.resetDelay = std::to_string(k.AutoResetDelay);
  f.defReverb = std::to_string(k.DefReverb);
  f.drumMap2 = s.Drum.DrumMap2;
  // A stored position outside its list becomes -1: LoadingType 3 with three items selects nothing.
  // The sign is tested before the cast, which would turn a negative value into a huge one.
  auto item = [](int value, std::size_t count) {
    return value >= 0 && static_cast<std::size_t>(value) < count ? value : -1;
  };
  f.loadingType = item(k.LoadingType, kConfigLoadingItems.size());
  f.priority = item(k.Priority, kConfigPriorityItems.size());
  return f;
}

ConfigForm DefaultConfigForm() {
  ConfigForm f;
  f.useASIO = false;
  f.useSinc = false;
  f.use2Port = false;
  f.sampleRateIndex = SampleRateIndex(44100);
  f.poly = "500";
  f.latency = "100";
  f.useFloat = false;
  f.resetDelay = "10";
  f.defReverb = "20";
  f.drumMap2 = "11,27";
  f.loadingType = 2;  // 전체악기
  f.priority = 1;     // 조금 높음
  return f;
}

int IntOrFallback(const std::string& text, int fallback) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  // std::from_chars reads a minus sign but not a plus, so the plus is stepped over first.
  if (b < e && text[b] == '+') ++b;
  if (b == e) return fallback;
  std::int32_t v = 0;
  const char* first = text.data() + b;
  const char* last = text.data() + e;
  auto [p, ec] = std::from_chars(first, last, v);
  // Requiring p to reach the end rejects "12a", where parsing stops at the letter; a number beyond
  // 32 bits comes back as an error in ec.
  if (ec != std::errc() || p != last) return fallback;
  return v;
}

void ApplyConfigForm(const ConfigForm& f, TKVS& s) {
  auto& k = s.KVS;
  if (f.sampleRateIndex >= 0 && f.sampleRateIndex < static_cast<int>(kConfigSampleRates.size()))
    k.SampleRate = kConfigSampleRates[f.sampleRateIndex];
  k.UseASIO = f.useASIO ? 1 : 0;
  k.UseFloat = f.useFloat ? 1 : 0;
  k.UseSinc = f.useSinc ? 1 : 0;
  k.Use2Port = f.use2Port ? 1 : 0;
  // The fallback is chosen before the limits apply: "abc" gives 256, while "5" is a valid number
  // and is raised to 32.
  k.Voices = std::clamp(IntOrFallback(f.poly, 256), 32, 1000);
  k.Latency = std::clamp(IntOrFallback(f.latency, 100), 50, 2000);
  k.AutoResetDelay = std::clamp(IntOrFallback(f.resetDelay, 10), 5, 600);
  k.DefReverb = std::clamp(IntOrFallback(f.defReverb, 40), 0, 127);
  // An empty list keeps the stored index rather than storing -1, which the start-up would have
  // to repair.
  if (f.loadingType >= 0) k.LoadingType = f.loadingType;
  s.Drum.DrumMap2 = f.drumMap2;
  if (f.priority >= 0) k.Priority = f.priority;
}

}  // namespace tavik
