// Fuzzes the path a font file takes: FontInit reads and checks it; whatever it accepts is handed
// to FluidSynth through StreamSetFonts, played and counted. Nothing may crash or hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/backend/fluid_synth.h"

namespace {

// The static is built on the first call, so later inputs overwrite the same file; the process id
// in the name keeps fuzzers running side by side from sharing it.
std::string TempPath() {
  static std::string path = [] {
    std::string p = "/tmp/tavik-font-fuzz-" + std::to_string(::getpid()) + ".sf2";
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Layer and stream live on across inputs, so an accepted font has to be taken off them again
  // before the function returns.
  static tavik::FluidSynthLayer synth;
  static tavik::SynthHandle stream =
      synth.StreamCreate(16, tavik::kStreamFloat | tavik::kStreamDecode, 22050);

  const std::string path = TempPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  tavik::SynthHandle font = synth.FontInit(path, 0);
  if (font) {
    tavik::FontInfo info;
    synth.FontGetInfo(font, &info);
    std::string name;
    synth.FontGetPreset(font, -1, 0, &name);
    synth.FontGetPreset(font, 0, 128, &name);
    tavik::FontEntry e{font, -1, 0};
    synth.StreamSetFonts(stream, &e, 1);
    synth.FontLoad(font, 0, 0);
    synth.StreamEvent(stream, 0, tavik::kEventNote, 60 + 100 * 256);
    synth.StreamEvent(stream, 9, tavik::kEventNote, 38 + 100 * 256);
    std::vector<float> buf(256 * 2);
    // The length is given in bytes: 512 floats of 4 bytes make 2048.
    synth.ChannelGetData(stream, buf.data(), static_cast<std::uint32_t>(buf.size() * 4));
    synth.StreamEvent(stream, 0, tavik::kEventSoundOff, 0);
    synth.StreamEvent(stream, 9, tavik::kEventSoundOff, 0);
    synth.FontGetInfo(font, &info);
    // The list is emptied before FontFree, since the stream serves the next input too and must not
    // keep a freed handle.
    synth.StreamSetFonts(stream, nullptr, 0);
    synth.FontCompact(0);
    synth.FontFree(font);
  }
  std::remove(path.c_str());
  return 0;
}
