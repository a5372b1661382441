// The start-up of the whole system, shared by tavik, tavik-render and tavik-trace so the tools
// run what the program runs: the settings applied to the engine and the effect controls, the
// synthesizer configured and its stream made, the output effects, the drum map, the soundfonts,
// the master volume, the effect presets, the channel reset and the delay. What differs between
// the programs is handed in: the synthesizer (the engine's), the output device (a real one, or
// SilentOutput where the caller pulls the stream or nothing sounds), the sample rate, which
// soundfont loads and how a failure is told, and whether MIDI inputs open.
//
// Threads: the window (main) thread, or a tool's only thread. What StartSystem does after the
// inputs opened reaches the engine through OnEngine (the program's owner thread runs by then).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "audio/audio_startup.h"

namespace tavik {

struct Engine;
class EffectUnit;
class TKVS;

// An output that plays nothing, on the default path only: tavik-render pulls the stream into a
// file, tavik-trace's recording synthesizer makes no sound.
class SilentOutput : public AudioOutputDevice {
 public:
  bool LowLatencyInit(int) override { return false; }
  int LowLatencyRate() override { return 0; }
  bool LowLatencyStart(Synth&, SynthHandle, int) override { return false; }
  void LowLatencyStop() override {}
  void LowLatencyFree() override {}
  int LowLatencySamples() override { return 0; }
  std::vector<std::string> LowLatencyDeviceNames() override { return {}; }
  bool DefaultInit(int, int) override { return true; }
  int DefaultMinLatencyMs() override { return 0; }
  void DefaultSetLatency(int) override {}
  bool DefaultPlay(Synth&, SynthHandle, bool) override { return true; }
  std::string LastError() override { return {}; }
};

// A tool's settings: the file at settingsPath (".ini" added and made absolute as for --ini), or
// the settings' defaults when settingsPath is empty; `edit` changes them before they are applied,
// as if the file said so (the tool's options for this run). The output is the default path
// whatever UseASIO says. The file is never written.
StartupState ToolStartup(Engine& engine, const std::string& settingsPath,
                         const std::function<void(TKVS&)>& edit = {});

// The window creation's share, once the settings are in the engine (RunStartup or ToolStartup):
// the effect controls start from the settings.
void PrepareEffects(const StartupState& state, EffectUnit& effects);

// What the programs decide themselves in StartSystem.
struct SystemStartSteps {
  int sampleRate = 0;  // 0 = the SampleRate setting
  // Told what the output start-up did, before anything else follows (its warnings come first).
  std::function<void(const AudioStartupResult&)> outputStarted;
  // Loads the soundfont or group: which one, and how a failure is told, is the program's.
  // Returns false when nothing was loaded (the start-up goes on; the caller decides).
  std::function<bool()> loadFonts;
  // Opens the MIDI inputs, after the soundfonts and before the master volume (the program only).
  std::function<void()> openInputs;
};

struct SystemStart {
  AudioStartupResult output;  // engine.SynthStream and the effects' rate already follow it
  bool fontsLoaded = false;
  int volume = 0;  // the master volume slider's position (0-32)
};

// The deferred start-up after PrepareEffects: output and stream (state.OutputMode, -1 = the
// UseASIO setting), output effects, drum map, soundfonts, inputs, master volume, effect presets,
// automatic reset, every channel reset, delay. engine.synth is the synthesizer configured.
SystemStart StartSystem(const StartupState& state, Engine& engine, EffectUnit& effects,
                        AudioOutputDevice& output, const SystemStartSteps& steps);

}  // namespace tavik
