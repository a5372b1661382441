/*
 * Turns a settings file into a running synthesizer in two phases. The first loads the settings,
 * lets the caller change them and applies them to the engine; the second starts the output and
 * then applies the effects, drum map, soundfonts, volume and resets in a fixed order. The engine
 * and the effect unit are shared by both phases, so the stream handle and sample rate found by the
 * output start are stored in them before the later steps run.
 */
#include "app/system_setup.h"

#include <algorithm>

#include "app/effects.h"
#include "engine/engine.h"
#include "engine/owner.h"
#include "settings/data_files.h"
#include "settings/kvs.h"
#include "settings/settings_path.h"

namespace tavik {

namespace {
// The effect preset file ships with the program (settings/data_files.h says where).
constexpr const char* kDelayPresetFile = "DelayPresets.dat";
}  // namespace

StartupState ToolStartup(Engine& engine, const std::string& settingsPath,
                         const std::function<void(TKVS&)>& edit) {
  StartupState state;
  state.OutputMode = 0;  // a file, or nothing at all: never the low-latency output
  if (!settingsPath.empty())
    state.SettingsPath = CompleteSettingsPath(settingsPath, CurrentDirectory());
  state.Settings =
      LoadSettings(state.SettingsPath, state.AppliedEffectValues, &state.SettingsFileRead);
  // The edit has to fall between loading and applying: earlier, the file's values would overwrite
  // it; later, the engine would already have been set up from the old ones.
  if (edit) edit(*state.Settings);
  ApplyStartupSettings(state, engine);
  return state;
}

void PrepareEffects(const StartupState& state, EffectUnit& effects) {
  effects.AppliedEffectValues = state.AppliedEffectValues;
  effects.ApplyCreationSettings(*state.Settings);
}

SystemStart StartSystem(const StartupState& state, Engine& engine, EffectUnit& effects,
                        AudioOutputDevice& output, const SystemStartSteps& steps) {
  const TKVS& s = *state.Settings;
  AudioStartupConfig config;
  // A negative mode hands the choice to UseASIO. ToolStartup sets 0, so for the tools that setting
  // is not consulted.
  config.outputMode = state.OutputMode < 0 ? s.KVS.UseASIO : state.OutputMode;
  config.outputLatency = state.OutputLatency;
  config.latencySetting = s.KVS.Latency;
  config.asioDevice = s.KVS.ASIODevice;
  config.sampleRate = steps.sampleRate > 0 ? steps.sampleRate : s.KVS.SampleRate;
  config.voices = s.KVS.Voices;
  config.updatePeriodMs = s.KVS.Interval;
  config.useFloat = s.KVS.UseFloat == 1;
  config.useSinc = s.KVS.UseSinc == 1;
  // LastChannel is a zero-based index: 15 gives 16 channels, 31 gives 32.
  config.channels = engine.LastChannel + 1;
  config.drumNoteFallback = s.Drum.DrumNoteFallback != 0;
  config.baseCaption = state.BaseCaption;
  config.jackAutoConnect = s.KVS.JackAutoConnect != 0;
  config.jackChannelOutputs = s.KVS.JackChannelOutputs != 0;
  config.jackDestination = s.KVS.JackDestination;

  SystemStart r;
  r.output = StartAudioOutput(config, *engine.synth, engine.Dsp, output);
  engine.SynthStream = r.output.stream;
  effects.SampleRate = r.output.rate;
  if (steps.outputStarted) steps.outputStarted(r.output);

  effects.ApplyOutputSettings(s);
  ApplyDrumMapString(engine, GetDrumMapString(engine));
  if (steps.loadFonts) r.fontsLoaded = steps.loadFonts();
  if (steps.openInputs) steps.openInputs();
  // The inputs are open: from here the engine may have an owner thread of its own.
  r.volume = std::clamp(s.KVS.Volume, 0, 32);
  OnEngine(engine, [&] {
    // The slider's 0 to 32 becomes a scale of 0 to 128; position 25, for example, gives 100.
    engine.MasterScale = r.volume * 4;
    ApplyMasterVolume(engine);
  });
  effects.ApplyPresetSettings(s, FindDataFile(kDelayPresetFile));
  engine.AutoResetEnabled = s.KVS.AutoReset;
  OnEngine(engine, [&] { ResetChannels(engine, -1, true); });
  effects.ApplyDelaySettings(s);
  return r;
}

}  // namespace tavik
