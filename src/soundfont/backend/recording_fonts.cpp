/*
 * Turns the soundfonts named by a file into entries of the recording synthesizer. A single font
 * goes straight to AddOne; a group is parsed and its names resolved with the functions the real
 * loading uses, so both pick the same files.
 */
#include "soundfont/backend/recording_fonts.h"

#include "audio/backend/sf2_reader.h"
#include "settings/text_file.h"
#include "soundfont/fonts.h"

namespace tavik {

namespace {

bool AddOne(RecordingSynth& synth, const std::string& path, std::vector<std::string>* problems) {
  Sf2Info info;
  std::string error;
  bool openFailed = false;
  if (!ReadSf2File(path, &info, &error, &openFailed)) {
    if (problems) problems->push_back(path + ": " + error);
    return false;
  }
  RecordingSynth::FakeFont font;
  for (const Sf2Preset& p : info.presets) {
    // Keys are bank * 256 + program, so bank 8, program 5 is 2053; a program outside its range
    // could collide with another key.
    if (p.bank < 0 || p.bank > 255 || p.program < 0 || p.program > 127) continue;
    font.presets.emplace(p.bank * 256 + p.program, p.name);
  }
  font.bytesPerPreset = font.presets.empty() ? 0 : info.totalSampleBytes / font.presets.size();
  synth.AddFont(path, std::move(font));
  return true;
}

}  // namespace

bool AddRealFontsToRecorder(RecordingSynth& synth, const std::string& file,
                            std::vector<std::string>* problems) {
  std::string ext;
  std::size_t dot = file.find_last_of('.');
  // A slash after the dot means the dot belongs to a folder, as in "my.fonts/list".
  if (dot != std::string::npos && file.find('/', dot) == std::string::npos)
    ext = LowerAscii(file.substr(dot));
  if (ext == ".sf2") return AddOne(synth, file, problems);

  std::vector<std::string> lines;
  std::string error;
  if (!ReadTextLines(file, &lines, &error)) {
    if (problems) problems->push_back(error);
    return false;
  }
  std::size_t slash = file.find_last_of('/');
  // For "/band.sfg" the folder is "/", not empty.
  const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash ? slash : 1);
  bool any = false;
  for (const GroupFontEntry& e : ParseGroupLines(lines).fonts) {
    std::string path = ResolveFontFile(e.name, folder);
    if (path.empty()) {
      if (problems) problems->push_back(e.name + ": not found");
      continue;
    }
    // AddOne stands first so that it still runs once any is true.
    any = AddOne(synth, path, problems) || any;
  }
  return any;
}

}  // namespace tavik
