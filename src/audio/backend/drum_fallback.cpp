#include "audio/backend/drum_fallback.h"

#include <atomic>

namespace tavik {

bool DrumKeySounding(fluid_synth_t* synth, int channel, int key) {
  fluid_voice_t* voices[1024];
  fluid_synth_get_voicelist(synth, voices, 1024, -1);
  for (int i = 0; i < 1024 && voices[i]; ++i)
    if (fluid_voice_get_channel(voices[i]) == channel && fluid_voice_get_key(voices[i]) == key &&
        fluid_voice_is_on(voices[i]))
      return true;
  return false;
}

bool StartDrumKeyFrom(fluid_synth_t* synth, int sfontId, int bank, int program, int channel,
                      int key, int velocity) {
  fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth, sfontId);
  if (!sfont) return false;
  fluid_preset_t* preset = fluid_sfont_get_preset(sfont, bank, program);
  if (!preset) return false;
  // With dynamic sample loading a preset's samples are in memory only while it is selected on
  // a channel or pinned; the channel has another kit selected, so the standard kit is pinned
  // (at once when it is pinned already; the first time loads its samples on this thread, as
  // selecting a program does).
  if (fluid_synth_pin_preset(synth, sfontId, bank, program) != FLUID_OK) return false;
  // FluidSynth refuses to start a preset directly while dynamic sample loading is on, because
  // the preset's samples might not be loaded; they are (pinned above). The setting is read by
  // this call and by font loading only, and both happen on this stream under its call lock, so
  // lifting it for the one call affects nothing else.
  fluid_settings_t* settings = fluid_synth_get_settings(synth);
  int dynamic = 0;
  fluid_settings_getint(settings, "synth.dynamic-sample-loading", &dynamic);
  if (dynamic) fluid_settings_setint(settings, "synth.dynamic-sample-loading", 0);
  // Ids far above FluidSynth's own note counter, so exclusive classes and same-key releases
  // tell these voices apart from the kit's.
  static std::atomic<unsigned> nextId{0x80000000u};
  const int started = fluid_synth_start(synth, nextId.fetch_add(1, std::memory_order_relaxed),
                                        preset, 0, channel, key, velocity);
  if (dynamic) fluid_settings_setint(settings, "synth.dynamic-sample-loading", dynamic);
  return started == FLUID_OK && DrumKeySounding(synth, channel, key);
}

}  // namespace tavik
