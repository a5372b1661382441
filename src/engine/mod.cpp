/*
 * Stores per-preset adjustments as differences from neutral values, next to a separate index of
 * which presets the loaded fonts supply. Text sections are parsed into bank blocks allocated on
 * first use; the getters add the neutral value back, and the writer turns nonzero differences into
 * text again. Index lookups go through a guard that keeps the current table alive while it is
 * read, and a new table replaces the old one in a single pointer exchange. The writer consults
 * that index, so the rows must be published before settings are saved.
 */
#include "engine/mod.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace tavik {

namespace {

bool ValidBank(int bank) { return bank >= 0 && bank < kModBankCount; }
bool ValidProgram(int program) { return program >= 0 && program < kModPrograms; }

// Saturates instead of wrapping: a volume of 40000 becomes a difference of 39900 and is stored as
// 32767.
std::int16_t Clamp16(long v) {
  return static_cast<std::int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

// The unsigned cast matters where char is signed: bytes from 0x80 up, as in UTF-8 memos, would
// otherwise compare below the space and be trimmed away.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  // The loop stops at the shorter text, so both must have ended here; otherwise "vol" would match
  // "volume".
  return i == a.size() && b[i] == 0;
}

bool StartsNoCase(const std::string& a, const char* prefix) {
  for (std::size_t i = 0; prefix[i]; ++i)
    if (i >= a.size() || Lower(a[i]) != Lower(prefix[i])) return false;
  return true;
}

// A decimal integer with an optional sign and nothing else; false when it is not one or does not
// fit 32 bits.
bool ParseInt(const std::string& text, long& out) {
  const std::string s = Trim(text);
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // Rejects empty text and a sign with no digits after it.
  if (i >= s.size()) return false;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648L) return false;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  out = v;
  return true;
}

long IntOr(const std::string& text, long def) {
  long v;
  return ParseInt(text, v) ? v : def;
}

// The number in the three characters from 0-based position pos, or -1.
int HeaderField(const std::string& line, std::size_t pos) {
  // substr throws when the position lies past the end, so a short header has to be caught first.
  if (pos >= line.size()) return -1;
  long v;
  return ParseInt(line.substr(pos, 3), v) ? static_cast<int>(v) : -1;
}

}  // namespace

// One lookup of the preset index: the index it loads stays allocated until the lookup ends.
class ModBanks::ReadGuard {
 public:
  // in_ is declared before m_ and so is constructed first: the lookup counts as a reader before
  // Table() can load the pointer. Use the table only while the guard is in scope.
  explicit ReadGuard(const ModBanks& m) : in_(m.reclaim_), m_(m) {}
  const RowsTable* Table() const { return m_.rows_.load(std::memory_order_seq_cst); }

 private:
  Reclaimer::Reader in_;
  const ModBanks& m_;
};

ModBanks::ModBanks() = default;

// Frees the bank blocks and the current table; tables already replaced belong to reclaim_. No
// lookup may still be running at this point.
ModBanks::~ModBanks() {
  for (auto& b : banks_) delete b.load();
  delete rows_.load();
}

void ModBanks::Zero(ModProg& p) {
  for (ModRec& r : p.recs) {
    r.Index = 0;
    r.Volume = 0;
    r.Attack = 0;
    r.Decay = 0;
    r.Release = 0;
    r.CutOff = 0;
    r.Resonance = 0;
    r.Memo.clear();
  }
}

void ModBanks::ClearMods() {
  for (auto& b : banks_) {
    ModProg* p = b.load(std::memory_order_acquire);
    if (!p || !p->present.load(std::memory_order_relaxed)) continue;
    // The flag drops before the fields are zeroed, so that new lookups turn to the defaults. A
    // getter that passed the check earlier may still read the block, which is why it is cleared in
    // place and kept.
    p->present.store(false, std::memory_order_release);
    Zero(*p);
  }
}

bool ModBanks::HasBank(int bank) const {
  if (!ValidBank(bank)) return false;
  const ModProg* p = banks_[bank].load(std::memory_order_acquire);
  return p && p->present.load(std::memory_order_acquire);
}

// Null covers a bad address, a bank that was not allocated and a bank emptied by ClearMods; the
// getters answer all three with defaults. A returned pointer stays valid until the destructor,
// though ClearMods may zero what it points to.
const ModBanks::ModRec* ModBanks::Find(int bank, int program) const {
  if (!ValidBank(bank) || !ValidProgram(program)) return nullptr;
  const ModProg* p = banks_[bank].load(std::memory_order_acquire);
  if (!p || !p->present.load(std::memory_order_acquire)) return nullptr;
  return &p->recs[program];
}

// Does no range check, so callers validate bank and program first. With a single writer, a plain
// load and store is enough to allocate. Calling it marks the whole bank present, even if the value
// then written is neutral.
ModBanks::ModRec& ModBanks::Slot(int bank, int program) {
  ModProg* p = banks_[bank].load(std::memory_order_acquire);
  if (!p) {
    p = new ModProg();  // zeroed before it becomes visible
    banks_[bank].store(p, std::memory_order_release);
  }
  // A block emptied by ClearMods is reused here; its records are already zero, so raising the flag
  // exposes only defaults.
  if (!p->present.load(std::memory_order_relaxed))
    p->present.store(true, std::memory_order_release);
  return p->recs[program];
}

// Returns -1 when the bank holds no settings, 0 for an automatic preset, a font number counted
// from 1, or kModDisabled.
int ModBanks::GetModIndex(int bank, int program) const {
  const ModRec* r = Find(bank, program);
  return r ? r->Index.load() : -1;
}
// Volume is kept relative to 100, so a stored -20 reads as 80. The five sound parameters below
// work the same way around 64.
int ModBanks::GetModVolume(int bank, int program) const {
  const ModRec* r = Find(bank, program);
  return r ? r->Volume.load() + 100 : 100;
}
int ModBanks::GetModAttack(int bank, int program) const {
  const ModRec* r = Find(bank, program);
  return r ? r->Attack.load() + 64 : 64;
}
int ModBanks::GetModDecay(int bank, int program) const {
  const ModRec* r = Find(bank, program);
  return r ? r->Decay.load() + 64 : 64;
}
int ModBanks::GetModRelease(int bank, int program) const {
  const ModRec* r = Find(bank, program);
  return r ? r->Release.load() + 64 : 64;
}
int ModBanks::GetModCutOff(int bank, int program) const {
  const ModRec* r = Find(bank, program);
  return r ? r->CutOff.load() + 64 : 64;
}
int ModBanks::GetModResonance(int bank, int program) const {
  const ModRec* r = Find(bank, program);
  return r ? r->Resonance.load() + 64 : 64;
}
std::string ModBanks::GetModMemo(int bank, int program) const {
  const ModRec* r = Find(bank, program);
  return r ? r->Memo : std::string();
}

// Setters ignore addresses outside the table: the callers pass valid ones, and a bad one must
// not write past it.
void ModBanks::SetModIndex(int bank, int program, int value) {
  // Takes the stored form, with fonts counted from 1; only the Index key in the text counts from
  // 0.
  if (ValidBank(bank) && ValidProgram(program)) Slot(bank, program).Index = Clamp16(value);
}
void ModBanks::SetModVolume(int bank, int program, int percent) {
  if (ValidBank(bank) && ValidProgram(program))
    Slot(bank, program).Volume = Clamp16(static_cast<long>(percent) - 100);
}
void ModBanks::SetModAttack(int bank, int program, int value) {
  if (ValidBank(bank) && ValidProgram(program))
    Slot(bank, program).Attack = Clamp16(static_cast<long>(value) - 64);
}
void ModBanks::SetModDecay(int bank, int program, int value) {
  if (ValidBank(bank) && ValidProgram(program))
    Slot(bank, program).Decay = Clamp16(static_cast<long>(value) - 64);
}
void ModBanks::SetModRelease(int bank, int program, int value) {
  if (ValidBank(bank) && ValidProgram(program))
    Slot(bank, program).Release = Clamp16(static_cast<long>(value) - 64);
}
void ModBanks::SetModCutOff(int bank, int program, int value) {
  if (ValidBank(bank) && ValidProgram(program))
    Slot(bank, program).CutOff = Clamp16(static_cast<long>(value) - 64);
}
void ModBanks::SetModResonance(int bank, int program, int value) {
  if (ValidBank(bank) && ValidProgram(program))
    Slot(bank, program).Resonance = Clamp16(static_cast<long>(value) - 64);
}
void ModBanks::SetModMemo(int bank, int program, const std::string& text) {
  if (ValidBank(bank) && ValidProgram(program)) Slot(bank, program).Memo = text;
}

// A bank without settings yields -1 from GetModIndex and therefore counts as enabled.
bool ModBanks::IsPresetDisabled(int bank, int program) const {
  return GetModIndex(bank, program) == kModDisabled;
}

// One pass in which bank and program hold the section being read, both -1 outside a usable one.
// Nothing is cleared beforehand, so settings not named in the text keep their values, and a
// repeated key takes its last value.
void ModBanks::ReadPresetSections(const std::vector<std::string>& lines, std::size_t first) {
  int bank = -1, program = -1;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty()) continue;
    if (line[0] == '[') {
      // Any section header ends the current preset, so keys of unrelated sections are not taken as
      // its settings.
      bank = program = -1;
      if (StartsNoCase(line, "[PRESET")) {
        // "[PRESET bbb:ppp]": the numbers sit at fixed columns.
        bank = HeaderField(line, 8);
        // In "[PRESET 005:012]" the bank digits start at position 8 and the program digits at 12,
        // giving bank 5, program 12.
        program = HeaderField(line, 12);
        if (ValidBank(bank)) {
          Slot(bank, 0);  // the header alone allocates its bank
        } else {
          bank = -1;  // outside the table (hand-edited): the section is ignored
        }
        if (!ValidProgram(program)) program = -1;
      }
      continue;
    }
    if (bank < 0 || program < 0) continue;
    // Splitting at the first '=' lets a memo contain further ones.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    ModRec& r = Slot(bank, program);
    if (EqualsNoCase(key, "index")) {
      // Only real font numbers are stored; anything else leaves the preset automatic.
      const long n = IntOr(value, -1) + 1;
      // The text counts fonts from 0 and the record from 1: "Index=2" is stored as 3. Unreadable
      // text gives -1 + 1 = 0, automatic. The upper bound keeps a number from being mistaken for
      // the disabled mark.
      r.Index = (n >= 0 && n < kModDisabled) ? static_cast<std::int16_t>(n) : 0;
    } else if (EqualsNoCase(key, "volume")) {
      // "Volume=80" stores -20; unreadable text falls back to the neutral value and so stores 0.
      r.Volume = Clamp16(IntOr(value, 100) - 100);
    } else if (EqualsNoCase(key, "attack")) {
      r.Attack = Clamp16(IntOr(value, 64) - 64);
    } else if (EqualsNoCase(key, "decay")) {
      r.Decay = Clamp16(IntOr(value, 64) - 64);
    } else if (EqualsNoCase(key, "release")) {
      r.Release = Clamp16(IntOr(value, 64) - 64);
    } else if (EqualsNoCase(key, "cutoff")) {
      r.CutOff = Clamp16(IntOr(value, 64) - 64);
    } else if (EqualsNoCase(key, "resonance")) {
      r.Resonance = Clamp16(IntOr(value, 64) - 64);
    } else if (EqualsNoCase(key, "memo")) {
      r.Memo = Trim(value);
    } else if (EqualsNoCase(key, "disabled")) {
      r.Index = static_cast<std::int16_t>(kModDisabled);
    }
  }
}

void ModBanks::WritePresetSections(std::vector<std::string>& lines) const {
  for (int bank = 0; bank < kModBankCount; ++bank) {
    if (!HasBank(bank)) continue;
    for (int program = 0; program < kModPrograms; ++program) {
      // Without a published table every row is 0 and nothing would be written.
      if (PresetRow(bank, program) == 0) continue;
      const ModRec* r = Find(bank, program);
      if (!r) continue;
      std::vector<std::string> out;
      const int index = r->Index;
      if (index == kModDisabled) {
        out.push_back("Disabled=1");
      } else if (index > 0) {
        // Undoes the reader's shift: a stored 3 is written as "Index=2".
        out.push_back("Index=" + std::to_string(index - 1));
      }
      if (r->Volume != 0) out.push_back("Volume=" + std::to_string(r->Volume + 100));
      if (r->Attack != 0) out.push_back("Attack=" + std::to_string(r->Attack + 64));
      if (r->Decay != 0) out.push_back("Decay=" + std::to_string(r->Decay + 64));
      if (r->Release != 0) out.push_back("Release=" + std::to_string(r->Release + 64));
      if (r->CutOff != 0) out.push_back("CutOff=" + std::to_string(r->CutOff + 64));
      if (r->Resonance != 0) out.push_back("Resonance=" + std::to_string(r->Resonance + 64));
      if (!r->Memo.empty()) out.push_back("Memo=" + r->Memo);
      // A preset with nothing but defaults gets no header either.
      if (out.empty()) continue;
      char header[32];
      // Padding to three digits keeps the numbers at the columns ReadPresetSections expects.
      std::snprintf(header, sizeof header, "[PRESET %.3d:%.3d]", bank, program);
      lines.emplace_back(header);
      for (auto& l : out) lines.push_back(std::move(l));
      lines.emplace_back();
    }
  }
}

// Both arguments are stored font numbers, counted from 1. Each record is tested once, so one just
// changed from a to b is not turned back.
void ModBanks::SwapModFonts(int a, int b) {
  for (int bank = 0; bank < kModBankCount; ++bank) {
    if (!HasBank(bank)) continue;
    ModProg* p = banks_[bank].load(std::memory_order_acquire);
    for (ModRec& r : p->recs) {
      const int i = r.Index;
      if (i == a) {
        r.Index = Clamp16(b);
      } else if (i == b) {
        r.Index = Clamp16(a);
      }
    }
  }
}

// Removing font 2 makes its presets automatic and moves 3 to 2, while 1 stays. The disabled mark
// is larger than n too and must be exempted, or it would drop to 32000 and read as a font number.
void ModBanks::RemoveModFont(int n) {
  for (int bank = 0; bank < kModBankCount; ++bank) {
    if (!HasBank(bank)) continue;
    ModProg* p = banks_[bank].load(std::memory_order_acquire);
    for (ModRec& r : p->recs) {
      const int i = r.Index;
      if (i == n) {
        r.Index = 0;
      } else if (i > n && i != kModDisabled) {
        r.Index = static_cast<std::int16_t>(i - 1);
      }
    }
  }
}

void ModBanks::DropUnknownFontIndexes(int fontCount) {
  for (int bank = 0; bank < kModBankCount; ++bank) {
    if (!HasBank(bank)) continue;
    ModProg* p = banks_[bank].load(std::memory_order_acquire);
    for (ModRec& r : p->recs) {
      const int i = r.Index;
      // With three fonts, 3 is kept and 4 becomes 0. The disabled mark exceeds any real count, so
      // it is tested first.
      if (i != kModDisabled && (i < 0 || i > fontCount)) r.Index = 0;
    }
  }
}

int ModBanks::RowOf(const RowsTable* t, int bank, int program) const {
  if (!t || !ValidBank(bank) || !ValidProgram(program) || !t->present[bank]) return 0;
  return t->rows[bank][program];
}

int ModBanks::PresetRow(int bank, int program) const {
  ReadGuard g(*this);
  return RowOf(g.Table(), bank, program);
}

int ModBanks::PresetCount() const {
  ReadGuard g(*this);
  const RowsTable* t = g.Table();
  return t ? t->count : 0;
}

// Returns bank * 256 + program, or -1 if the fallback is absent as well. A melodic preset falls
// back to the same program in bank 0: 8:5 without a row gives 5. Banks from 128 up count as 128
// and fall back to program 0, so 130:20 without a kit 20 gives 32768. One guard spans the whole
// search, so each step sees the same table.
int ModBanks::ResolvePreset(int bank, int program) const {
  if (bank < 0 || !ValidProgram(program)) return -1;
  ReadGuard g(*this);
  const RowsTable* t = g.Table();
  if (bank >= 128) {
    bank = 128;
    if (RowOf(t, bank, program) == 0) program = 0;
  } else if (RowOf(t, bank, program) == 0) {
    bank = 0;
  }
  return RowOf(t, bank, program) != 0 ? bank * 256 + program : -1;
}

// Fills the new table completely before publishing it. Surplus banks and programs are dropped, and
// short rows leave the rest at 0, meaning absent.
void ModBanks::SetPresetRows(const std::vector<std::vector<std::int16_t>>& rows, int count) {
  auto* t = new RowsTable();
  const std::size_t banks = std::min<std::size_t>(rows.size(), kModBankCount);
  for (std::size_t b = 0; b < banks; ++b) {
    if (rows[b].empty()) continue;
    t->present[b] = true;
    const std::size_t n = std::min<std::size_t>(rows[b].size(), kModPrograms);
    for (std::size_t p = 0; p < n; ++p) t->rows[b][p] = rows[b][p];
  }
  t->count = count;
  // From here new lookups find the new table, but a running one may still read the old, so it is
  // retired rather than deleted. Collect frees what no lookup can hold any more; the rest waits
  // for a later call.
  std::unique_ptr<const RowsTable> old(rows_.exchange(t, std::memory_order_seq_cst));
  reclaim_.Retire(std::move(old));
  reclaim_.Collect();
}

}  // namespace tavik
