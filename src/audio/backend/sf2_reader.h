// Reads the parts of an SF2 file the synthesizer layer needs without loading any sample data:
// the font name, every preset (bank, program, name) with the samples its zones use, and the
// byte size of each sample. The layer uses it to reject files that are not valid soundfonts
// before FluidSynth sees them, to answer preset-name queries, and to count loaded sample bytes
// (FluidSynth keeps no such figure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavik {

struct Sf2Preset {
  int bank = 0;
  int program = 0;
  std::string name;
  std::vector<std::uint32_t> samples;  // indices into Sf2Info::sampleBytes, sorted, unique
};

struct Sf2Info {
  std::string name;                        // INAM, or empty
  std::vector<Sf2Preset> presets;          // in file order
  std::vector<std::uint64_t> sampleBytes;  // per sample header: bytes it occupies once loaded
  // Per sample header: where its data lies in the file (the 16-bit words; the low bytes of a
  // 24-bit font lie at sampleOffset24, 0 without them), so they can be read ahead.
  std::vector<std::uint64_t> sampleOffset, sampleOffset24;
  std::uint64_t totalSampleBytes = 0;  // sample data of the file (smpl + sm24)
};

// Parses an SF2 image held in memory. False (with a reason) for anything that is not a
// well-formed SF2: bad RIFF structure, missing or truncated chunks, records of the wrong size,
// indices that run backwards or out of range, no preset at all.
bool ParseSf2(const std::uint8_t* data, std::size_t size, Sf2Info* info, std::string* error);

// The same from a file; only the headers and the preset data are read, never the samples.
bool ReadSf2File(const std::string& path, Sf2Info* info, std::string* error, bool* openFailed);

}  // namespace tavik
