// The preset-section reader on arbitrary lines, then the writer, a second read of what was
// written (which must give the same text again), the renumbering and the lookups.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/mod.h"
#include "settings/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavik;
  if (size < 1) return 0;
  const int fontCount = data[0] % 5;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> lines = SplitLines(bytes);
  std::vector<std::vector<std::int16_t>> rows(129, std::vector<std::int16_t>(128, 1));

  ModBanks mods;
  mods.SetPresetRows(rows, 129 * 128);
  mods.ReadPresetSections(lines, 0);
  mods.DropUnknownFontIndexes(fontCount);
  std::vector<std::string> first;
  mods.WritePresetSections(first);

  ModBanks again;
  again.SetPresetRows(rows, 129 * 128);
  again.ReadPresetSections(first, 0);
  std::vector<std::string> second;
  again.WritePresetSections(second);
  if (first != second) __builtin_trap();

  if (fontCount > 1) mods.SwapModFonts(1, 2);
  if (fontCount > 0) mods.RemoveModFont(1);
  for (int bank = -1; bank <= 130; bank += 7)
    for (int program = 0; program < 128; program += 9) {
      (void)mods.ResolvePreset(bank, program);
      (void)mods.IsPresetDisabled(bank, program);
      (void)mods.GetModVolume(bank, program);
    }
  return 0;
}
