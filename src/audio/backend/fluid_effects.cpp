/*
 * Holds two fixed tables of reverb and chorus presets, finds an entry by its numeric value, and
 * turns integer effect parameters into clamped floating-point ones. Lookup and conversion are
 * separate steps: a lookup hands back the table's integers untouched, and the four converters know
 * nothing of the tables. Nothing here changes after start, so calls may come in any order.
 */
#include "audio/backend/fluid_effects.h"

#include <algorithm>

namespace tavik {
namespace {

// Each type's character: decay time, pre-delay and brightness grow from rooms to halls; plates
// are bright and dense with almost no pre-delay; the XG special rooms are extreme cases.
constexpr ReverbMacro kReverbMacros[] = {
    {0x0000, "Off", 2100, 171, 2000, 90, 0},
    {0x8000, "GS Room 1", 800, 30, 2000, 3000, 100},
    {0x8001, "GS Room 2", 1100, 50, 2000, 2400, 100},
    {0x8002, "GS Room 3", 1500, 80, 2000, 2000, 100},
    {0x8003, "GS Hall 1", 2400, 171, 2000, 1500, 100},
    {0x8004, "GS Hall 2", 3200, 250, 1500, 1200, 100},
    {0x8005, "GS Plate", 1900, 10, 3000, 300, 100},
    {0x8006, "GS Delay", 1000, 400, 2000, 3000, 80},
    {0x8007, "GS Panning Delay", 1200, 500, 2000, 3000, 80},
    {0x0100, "XG Hall 1", 3600, 200, 1000, 1700, 100},
    {0x0101, "XG Hall 2", 2900, 160, 1000, 2000, 100},
    {0x0200, "XG Room 1", 1200, 40, 1000, 2800, 100},
    {0x0201, "XG Room 2", 600, 20, 1000, 3500, 100},
    {0x0202, "XG Room 3", 1700, 60, 1000, 2200, 100},
    {0x0300, "XG Stage 1", 2000, 100, 1000, 1800, 100},
    {0x0301, "XG Stage 2", 2400, 120, 1000, 1600, 100},
    {0x0400, "XG Plate", 1800, 5, 1500, 400, 100},
    {0x1000, "XG White Room", 500, 30, 800, 1000, 110},
    {0x1100, "XG Tunnel", 5200, 300, 800, 600, 110},
    {0x1300, "XG Basement", 1100, 150, 600, 4000, 110},
};

// Values are unique within this table but not across the two: 0x8000 is "GS Chorus 1" here and "GS
// Room 1" among the reverbs, so a value means nothing without its effect.
constexpr ChorusMacro kChorusMacros[] = {
    {0x0000, "Off", 171, 49, 25, 100, 0, 0},
    {0x8000, "GS Chorus 1", 80, 25, 4, 100, 100, 0},
    {0x8001, "GS Chorus 2", 80, 30, 6, 105, 100, 0},
    {0x8002, "GS Chorus 3", 80, 55, 4, 108, 100, 0},
    {0x8003, "GS Chorus 4", 80, 30, 10, 100, 100, 0},
    {0x8004, "GS Feedback", 20, 30, 3, 150, 100, 0},
    {0x8005, "GS Flanger", 10, 20, 3, 180, 100, 0},
    {0x8006, "GS Delay", 400, 0, 0, 100, 100, 0},
    {0x8007, "GS Delay (FB)", 400, 0, 0, 170, 100, 0},
    {0x4100, "XG Chorus 1", 70, 60, 5, 106, 100, 0},
    {0x4101, "XG Chorus 2", 70, 45, 8, 106, 100, 0},
    {0x4102, "XG Chorus 3", 70, 80, 6, 106, 100, 0},
    {0x4108, "XG Chorus 4", 100, 50, 10, 110, 100, 0},
    {0x4200, "XG Celeste 1", 35, 35, 5, 104, 100, 0},
    {0x4201, "XG Celeste 2", 35, 50, 8, 104, 100, 0},
    {0x4202, "XG Celeste 3", 35, 70, 6, 104, 100, 0},
    {0x4208, "XG Celeste 4", 50, 45, 12, 108, 100, 0},
    {0x4300, "XG Flanger 1", 10, 30, 2, 160, 100, 0},
    {0x4301, "XG Flanger 2", 10, 20, 1, 170, 100, 0},
    {0x4308, "XG Flanger 3", 15, 40, 3, 150, 100, 0},
};

}  // namespace

// The result points into the static table, so it stays valid and the caller must not free it.
// Value 0 finds the "Off" entry; only an unlisted value gives null.
const ReverbMacro* FindReverbMacro(std::uint32_t value) {
  for (const ReverbMacro& m : kReverbMacros)
    if (m.value == value) return &m;
  return nullptr;
}

const ChorusMacro* FindChorusMacro(std::uint32_t value) {
  for (const ChorusMacro& m : kChorusMacros)
    if (m.value == value) return &m;
  return nullptr;
}

double ReverbRoomSize(std::uint32_t timeMs) {
  return std::clamp((timeMs / 1000.0 - 0.7) / 11.8, 0.0, 1.0);
}
// 2800 gives 0.25; from 11200 up the result stays 1.
double ReverbDamping(std::uint32_t highCut) { return std::clamp(highCut / 11200.0, 0.0, 1.0); }
// Tenths of a millisecond: 55 gives 5.5, and anything above 300 is held at 30.
double ChorusDepthMs(std::uint32_t depth) { return std::clamp(depth / 10.0, 0.0, 30.0); }
// Tenths of a hertz: 4 gives 0.4. A rate of 0 comes out as 0.1, never as a standstill.
double ChorusSpeedHz(std::uint32_t rate) { return std::clamp(rate / 10.0, 0.1, 5.0); }

}  // namespace tavik
