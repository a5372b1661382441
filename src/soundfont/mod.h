// u_mod: per-instrument settings of the active soundfont group, the preset index PresetRows,
// and the preset lookups the MIDI engine makes on every instrument change.
//
// Threads: getters, ResolvePreset and IsPresetDisabled may be called from the MIDI input threads
// at any time; setters, ClearMods, the section reader and the index rebuild run on the window
// thread. Banks and the preset index are published by pointer swap and old ones are retired,
// never freed under a reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavik {

constexpr int kModDisabled = 32001;
constexpr int kModBankCount = 129;  // banks 0-127 melodic, 128 drum kits

class ModBanks {
 public:
  ModBanks();
  ~ModBanks();
  ModBanks(const ModBanks&) = delete;
  ModBanks& operator=(const ModBanks&) = delete;

  void ClearMods();
  // Parses the preset sections from lines[first] to the end.
  void ReadPresetSections(const std::vector<std::string>& lines, std::size_t first);
  // Appends one section per preset that differs from the defaults and that the fonts supply.
  void WritePresetSections(std::vector<std::string>& lines) const;
  void SwapModFonts(int a, int b);
  void RemoveModFont(int n);

  int GetModIndex(int bank, int program) const;
  void SetModIndex(int bank, int program, int value);
  int GetModVolume(int bank, int program) const;
  void SetModVolume(int bank, int program, int percent);
  int GetModAttack(int bank, int program) const;
  int GetModDecay(int bank, int program) const;
  int GetModRelease(int bank, int program) const;
  int GetModCutOff(int bank, int program) const;
  int GetModResonance(int bank, int program) const;
  void SetModAttack(int bank, int program, int value);
  void SetModDecay(int bank, int program, int value);
  void SetModRelease(int bank, int program, int value);
  void SetModCutOff(int bank, int program, int value);
  void SetModResonance(int bank, int program, int value);
  std::string GetModMemo(int bank, int program) const;
  void SetModMemo(int bank, int program, const std::string& text);

  bool IsPresetDisabled(int bank, int program) const;
  int ResolvePreset(int bank, int program) const;

  // PresetRows: per bank 128 row numbers (from 1; 0 = no font has the preset) or empty.
  // Replaced whole by the font loader; PresetCount is the last row number given.
  void SetPresetRows(const std::vector<std::vector<std::int16_t>>& rows, int count);
  int PresetRow(int bank, int program) const;  // 0 when absent
  int PresetCount() const;

  // (declarations above are the contract other modules rely on; the implementation may add)
};

}  // namespace tavik
