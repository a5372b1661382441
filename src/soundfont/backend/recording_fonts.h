// Lets the recording synthesizer open the real soundfonts a .sf2 or .sfg file names: each font
// becomes a fake font with the file's presets and its average sample size per preset, so that
// tavik-trace shows preset fallbacks, disabled presets and font choices without synthesizing.
#pragma once

#include <string>
#include <vector>

#include "audio/recording_synth.h"

namespace tavik {

// A .sf2 file (by extension, case ignored) or a group. Fonts that cannot be found or read are
// skipped (the load reports them); *problems lists them. False when nothing could be added.
bool AddRealFontsToRecorder(RecordingSynth& synth, const std::string& file,
                            std::vector<std::string>* problems = nullptr);

}  // namespace tavik
