// u_mod: per-instrument settings of the active soundfont group, the preset index PresetRows,
// and the preset lookups the MIDI engine makes on every instrument change.
//
// Threads: getters, ResolvePreset, IsPresetDisabled and PresetRow may be called from the MIDI
// input threads at any time; setters, ClearMods, the section reader and writer, the renumbering
// and SetPresetRows run on the window thread only (one writer). Memos are window-thread only.
//
// Memory safety under concurrent readers:
// - A bank of settings is allocated once (complete and zeroed before its pointer is published)
//   and then kept until the ModBanks object is destroyed; ClearMods marks banks empty and zeroes
//   them in place, so a reader never touches freed memory and sees old or new values only.
// - The preset index is an immutable snapshot published by pointer. A replaced snapshot is
//   retired to a Reclaimer and freed by a later replacement (or destruction) once no lookup
//   that could hold it is still running.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/reclaim.h"
#include "core/relaxed.h"

namespace tavik {

constexpr int kModDisabled = 32001;
constexpr int kModBankCount = 129;  // banks 0-127 melodic, 128 drum kits
constexpr int kModPrograms = 128;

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
  // A stored font number above fontCount names no font of the group (a hand-edited file): it
  // becomes automatic. The group loader calls this once the group's fonts are known.
  void DropUnknownFontIndexes(int fontCount);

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

  // True when the bank holds settings (allocated since the last ClearMods).
  bool HasBank(int bank) const;

 private:
  // One preset's settings, stored as differences from the neutral values (all zero = defaults).
  struct ModRec {
    Relaxed<std::int16_t> Index, Volume, Attack, Decay, Release, CutOff, Resonance;
    std::string Memo;  // window thread only
  };
  struct ModProg {
    std::array<ModRec, kModPrograms> recs;
    std::atomic<bool> present{false};
  };
  struct RowsTable {
    std::array<std::array<std::int16_t, kModPrograms>, kModBankCount> rows{};
    std::array<bool, kModBankCount> present{};
    int count = 0;
  };
  class ReadGuard;

  const ModRec* Find(int bank, int program) const;  // null: defaults
  ModRec& Slot(int bank, int program);              // allocates the bank; window thread
  static void Zero(ModProg& p);
  int RowOf(const RowsTable* t, int bank, int program) const;

  std::array<std::atomic<ModProg*>, kModBankCount> banks_{};
  std::atomic<const RowsTable*> rows_{nullptr};
  Reclaimer reclaim_;  // lookups are its readers
};

}  // namespace tavik
