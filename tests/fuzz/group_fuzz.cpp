// The group file reader on arbitrary bytes: decoding (UTF-8 or CP949), line splitting, both
// forms, name resolution and the preset sections; then the writer on what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/mod.h"
#include "settings/text_file.h"
#include "soundfont/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavik;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = SplitLines(DecodeText(bytes));
  ParsedGroup g = ParseGroupLines(lines);
  if (g.presetStart > lines.size()) __builtin_trap();
  for (const GroupFontEntry& e : g.fonts) {
    // Only names without a folder part can be looked up safely here; the rest exercise the
    // Windows-name handling without touching the file system beyond a stat in /nonexistent.
    (void)BareFileName(e.name);
    (void)ResolveFontFile(e.name, "/nonexistent-tavik-fuzz");
  }
  ModBanks mods;
  if (g.sectionForm && g.presetStart < lines.size()) mods.ReadPresetSections(lines, g.presetStart);
  mods.DropUnknownFontIndexes(static_cast<int>(g.fonts.size()));
  std::vector<std::vector<std::int16_t>> rows(129, std::vector<std::int16_t>(128, 1));
  mods.SetPresetRows(rows, 129 * 128);
  std::vector<std::string> out;
  mods.WritePresetSections(out);
  (void)JoinLinesCrLf(out);
  return 0;
}
