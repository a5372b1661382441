// Missing drum keys. Many soundfont kits lack some keys, and a note on such a key would be
// silent; the layer plays it from the standard kit (bank 128, program 0) of the same font list
// instead, on the same channel, so the channel's controllers and per-key drum settings apply.
#pragma once

#include <fluidsynth.h>

namespace tavik {

// Whether the note just started on (channel, key) produced a voice that is still on.
bool DrumKeySounding(fluid_synth_t* synth, int channel, int key);

// Starts (channel, key, velocity) from preset bank:program of the loaded FluidSynth font
// sfontId, on that channel. The preset stays pinned afterwards (its samples loaded) until the
// font is compacted. Runs on the MIDI thread with the stream's call lock held. False when the
// font or preset is not there or no voice started.
bool StartDrumKeyFrom(fluid_synth_t* synth, int sfontId, int bank, int program, int channel,
                      int key, int velocity);

}  // namespace tavik
