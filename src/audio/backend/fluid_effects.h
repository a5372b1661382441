// The synthesizer's reverb and chorus as this layer exposes them: the parameter events 32-42
// with their units, the GS and XG macro types (events 30 and 31) and the values each sets, and
// how every parameter reaches the sound (FluidSynth's reverb and chorus, or our own return
// processing of their outputs).
//
// clang-format off
// | Event | Parameter        | Unit, range                 | Where it acts                       |
// |-------|------------------|-----------------------------|-------------------------------------|
// | 32    | reverb time      | ms, 0-6000                  | FluidSynth room size: 0.7-12.5 s of |
// |       |                  |                             | decay over room size 0-1, linear    |
// | 33    | reverb delay     | 0.1 ms, 0-1000 (0-100 ms)   | our pre-delay on the reverb return  |
// | 34    | reverb low cut   | 0.1 Hz, 0-11200 (0-1120 Hz) | our one-pole high-pass on the       |
// |       |                  |                             | reverb return (0 = none)            |
// | 35    | reverb high cut  | 0-11200, damping amount     | FluidSynth damping = value / 11200  |
// | 36    | reverb level     | %, 0-200 (100 = normal)     | our gain on the reverb return       |
// | 37    | chorus delay     | 0.1 ms, 0-1000 (0-100 ms)   | our pre-delay on the chorus return  |
// | 38    | chorus depth     | 0.1 ms, 0-300 (0-30 ms)     | FluidSynth chorus depth (ms)        |
// | 39    | chorus rate      | 0.1 Hz, 0-150 (0-15 Hz)     | FluidSynth chorus speed, within its |
// |       |                  |                             | 0.1-5 Hz range                      |
// | 40    | chorus feedback  | 0-200, 100 = none           | stored and read back only:          |
// |       |                  |                             | FluidSynth's chorus has no feedback |
// | 41    | chorus level     | %, 0-200 (100 = normal)     | our gain on the chorus return       |
// | 42    | chorus to reverb | %, 0-200                    | the chorus return times this and    |
// |       |                  |                             | the reverb level, through our own   |
// |       |                  |                             | reverb (time from 32, highs from    |
// |       |                  |                             | 35); FluidSynth's reverb input is   |
// |       |                  |                             | out of reach                        |
// clang-format on
//
// Macro values: 0 = off (level 0); GS types are 0x8000 + the GS macro number; XG types are the
// XG effect type MSB * 256 + LSB. An unknown value leaves every parameter as it was.
#pragma once

#include <cstdint>

namespace tavik {

constexpr int kFxParamCount = 11;  // events 32-42
constexpr std::uint32_t kFxFirstEvent = 32;

struct ReverbMacro {
  std::uint32_t value;
  const char* name;
  std::uint16_t time, delay, lowCut, highCut, level;  // events 32-36
};

struct ChorusMacro {
  std::uint32_t value;
  const char* name;
  std::uint16_t delay, depth, rate, feedback, level, toReverb;  // events 37-42
};

// The defaults of a new stream (the values the effect controls start from).
// clang-format off
inline constexpr std::uint32_t kFxDefaults[kFxParamCount] = {
    2100, 171, 2000, 90, 100,  // reverb time, delay, low cut, high cut, level
    171, 49, 25, 100, 100, 0,  // chorus delay, depth, rate, feedback, level, to reverb
};
// clang-format on

const ReverbMacro* FindReverbMacro(std::uint32_t value);  // nullptr when unknown
const ChorusMacro* FindChorusMacro(std::uint32_t value);

// Conversions onto FluidSynth's parameters (see the table above).
double ReverbRoomSize(std::uint32_t timeMs);
double ReverbDamping(std::uint32_t highCut);
double ChorusDepthMs(std::uint32_t depth);
double ChorusSpeedHz(std::uint32_t rate);

}  // namespace tavik
