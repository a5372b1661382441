/*
 * Exercises ModBanks, a table of sound edits addressed by bank and program, from four sides:
 * direct setters, section text read and written back, renumbering when fonts move or leave, and
 * the lookup that turns a bank and program into a preset key. Tests build their own tables, so no
 * state passes between them. The font-supplied preset rows are separate from the edits: reading
 * text works without them, while writing and resolving depend on SetPresetRows having been called
 * first.
 */
#include "engine/mod.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tavik {
namespace {

// A final newline adds no empty last element, but blank lines in the middle are kept as empty
// strings.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Each element gets its own newline, so an empty element shows up as a blank line; that is where
// the double newlines in the expected text come from.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Every preset of the listed banks is supplied by some font.
void SupplyBanks(ModBanks& m, std::initializer_list<int> banks) {
  // 129 rows cover banks 0 to 127 plus 128 for drum kits. A row left empty means no font supplies
  // that bank.
  std::vector<std::vector<std::int16_t>> rows(129);
  int row = 0;
  for (int b : banks) {
    rows[b].assign(128, 0);
    // Rows count from 1 because 0 means "not supplied". Three banks give rows 1 to 384, and the
    // last value doubles as the preset count passed below.
    for (int p = 0; p < 128; ++p) rows[b][p] = static_cast<std::int16_t>(++row);
  }
  m.SetPresetRows(rows, row);
}

TEST(ModBanks, EmptyBankAndNegativeBankReadDefaults) {
  ModBanks m;
  for (int bank : {-1, 0, 5, 128}) {
    SCOPED_TRACE(bank);
    EXPECT_EQ(m.GetModIndex(bank, 3), -1);
    EXPECT_EQ(m.GetModVolume(bank, 3), 100);
    EXPECT_EQ(m.GetModAttack(bank, 3), 64);
    EXPECT_EQ(m.GetModDecay(bank, 3), 64);
    EXPECT_EQ(m.GetModRelease(bank, 3), 64);
    EXPECT_EQ(m.GetModCutOff(bank, 3), 64);
    EXPECT_EQ(m.GetModResonance(bank, 3), 64);
    EXPECT_EQ(m.GetModMemo(bank, 3), "");
    EXPECT_FALSE(m.IsPresetDisabled(bank, 3));
  }
  // A setter allocates the whole bank: neighbours read as stored zeros, Index 0.
  m.SetModVolume(5, 3, 120);
  EXPECT_EQ(m.GetModVolume(5, 3), 120);
  // The index tells the two states apart: 0 is a stored "automatic", -1 means the bank has no
  // storage. The volume getter returns 100 for both.
  EXPECT_EQ(m.GetModIndex(5, 4), 0);
  EXPECT_EQ(m.GetModIndex(6, 4), -1);
  m.ClearMods();
  EXPECT_EQ(m.GetModVolume(5, 3), 100);
  EXPECT_EQ(m.GetModIndex(5, 4), -1);
}

TEST(ModBanks, SettersStoreDifferencesAndGettersAddThemBack) {
  ModBanks m;
  m.SetModAttack(0, 1, 10);
  m.SetModDecay(0, 1, 127);
  m.SetModRelease(0, 1, 0);
  m.SetModCutOff(0, 1, 32);
  m.SetModResonance(0, 1, 100);
  m.SetModIndex(0, 1, 2);
  m.SetModMemo(0, 1, "warm");
  EXPECT_EQ(m.GetModAttack(0, 1), 10);
  EXPECT_EQ(m.GetModDecay(0, 1), 127);
  EXPECT_EQ(m.GetModRelease(0, 1), 0);
  EXPECT_EQ(m.GetModCutOff(0, 1), 32);
  EXPECT_EQ(m.GetModResonance(0, 1), 100);
  EXPECT_EQ(m.GetModIndex(0, 1), 2);
  EXPECT_EQ(m.GetModMemo(0, 1), "warm");
  // Out-of-table addresses never write anywhere.
  m.SetModVolume(129, 0, 50);
  m.SetModVolume(0, 128, 50);
  m.SetModVolume(-1, 0, 50);
  EXPECT_EQ(m.GetModVolume(129, 0), 100);
  EXPECT_EQ(m.GetModVolume(0, 128), 100);
}

// The last three fields are the values expected from the getters, not the numbers in the text.
struct ReadCase {
  const char* name;
  const char* text;
  int bank, program;
  int index, volume, attack;
};

TEST(ModBanks, ReadPresetSectionsTable) {
  // Index in the text counts fonts from 0 and is held one higher, leaving 0 for automatic: Index=0
  // reads as 1, Index=3 as 4.
  const ReadCase cases[] = {
      {"lower case header", "[preset 001:002]\nVolume=120", 1, 2, 0, 120, 64},
      {"key case and blanks", "[PRESET 001:002]\nVOLUME=120\n  Attack =30  ", 1, 2, 0, 120, 30},
      {"explicit first font", "[PRESET 001:002]\nIndex=0", 1, 2, 1, 100, 64},
      {"bad index is automatic", "[PRESET 001:002]\nIndex=x", 1, 2, 0, 100, 64},
      {"negative index is automatic", "[PRESET 001:002]\nIndex=-7", 1, 2, 0, 100, 64},
      {"index naming the disabled mark", "[PRESET 001:002]\nIndex=32000", 1, 2, 0, 100, 64},
      {"disabled whatever value", "[PRESET 001:002]\nDisabled=0", 1, 2, kModDisabled, 100, 64},
      {"later of index and disabled wins", "[PRESET 001:002]\nDisabled=1\nIndex=3", 1, 2, 4, 100,
       64},
      {"bad number gives default", "[PRESET 001:002]\nVolume=loud\nAttack=", 1, 2, 0, 100, 64},
      {"repeated header continues", "[PRESET 001:002]\nVolume=90\n[PRESET 001:002]\nAttack=1", 1, 2,
       0, 90, 1},
      {"drum kit", "[PRESET 128:000]\nVolume=80", 128, 0, 0, 80, 64},
      {"values beyond the editor kept", "[PRESET 002:003]\nVolume=400\nAttack=-20", 2, 3, 0, 400,
       -20},
      {"huge values saturate to 16 bits", "[PRESET 002:003]\nVolume=99999999", 2, 3, 0, 32767 + 100,
       64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table per case keeps a bank allocated by one case from hiding a failure in the next.
    ModBanks m;
    m.ReadPresetSections(Lines(c.text), 0);
    EXPECT_EQ(m.GetModIndex(c.bank, c.program), c.index);
    // Saturation hits the stored difference from 100, not the volume itself, so the huge value
    // reads back as 32767 + 100 = 32867.
    EXPECT_EQ(m.GetModVolume(c.bank, c.program), c.volume);
    EXPECT_EQ(m.GetModAttack(c.bank, c.program), c.attack);
  }
}

TEST(ModBanks, ReadIgnoresMalformedAndOutOfRangeSections) {
  ModBanks m;
  // Each rejected header is followed by a Volume line, so a value leaking into a previous or
  // default section would show as 50 in the sweep below.
  m.ReadPresetSections(Lines("Volume=50\n"
                             "[PRESET 1:2]\nVolume=50\n"
                             "[PRESET 129:000]\nVolume=50\n"
                             "[PRESET 003:128]\nVolume=50\n"
                             "[PRESET 999:999]\nVolume=50\n"
                             "[SoundFont1]\nVolume=50\n"
                             "[PRESET 004:005]\nMemo=  hello world  \nNoEquals\nOther=1\n"),
                       0);
  for (int b = 0; b < 129; ++b)
    for (int p = 0; p < 128; ++p) ASSERT_EQ(m.GetModVolume(b, p), 100) << b << ":" << p;
  EXPECT_EQ(m.GetModMemo(4, 5), "hello world");
  // A header with a valid bank allocates that bank even if its program is bad.
  EXPECT_EQ(m.GetModIndex(3, 0), 0);
  // The header with too few digits is not recognised at all, so bank 1 stays unallocated.
  EXPECT_EQ(m.GetModIndex(1, 0), -1);
}

TEST(ModBanks, ReadStartsAtTheGivenLine) {
  ModBanks m;
  m.ReadPresetSections(Lines("[PRESET 000:001]\nVolume=50\n[PRESET 000:002]\nVolume=60"), 2);
  EXPECT_EQ(m.GetModVolume(0, 1), 100);
  EXPECT_EQ(m.GetModVolume(0, 2), 60);
}

TEST(ModBanks, WriteIsOrderedCanonicalAndDropsDefaultsAndUnsuppliedPresets) {
  ModBanks m;
  SupplyBanks(m, {0, 1, 128});
  // Sections and keys are given out of order on purpose. 000:026 holds nothing but defaults,
  // 000:027 falls back to automatic and bank 5 has no supplied presets, so these three must
  // vanish.
  m.ReadPresetSections(Lines("[PRESET 128:000]\nVolume=80\n"
                             "[PRESET 001:002]\nresonance=90\nIndex=0\ncutoff=10\nmemo=m\n"
                             "[PRESET 000:025]\nDisabled=0\nAttack=1\nDecay=2\nRelease=3\n"
                             "[PRESET 000:026]\nVolume=100\nAttack=64\n"
                             "[PRESET 000:027]\nIndex=x\n"
                             "[PRESET 005:000]\nVolume=70\n"),
                       0);
  std::vector<std::string> out{"[SFG]"};
  m.WritePresetSections(out);
  EXPECT_EQ(Join(out),
            "[SFG]\n"
            "[PRESET 000:025]\nDisabled=1\nAttack=1\nDecay=2\nRelease=3\n\n"
            "[PRESET 001:002]\nIndex=0\nCutOff=10\nResonance=90\nMemo=m\n\n"
            "[PRESET 128:000]\nVolume=80\n\n");
  // Read back: same text.
  ModBanks again;
  SupplyBanks(again, {0, 1, 128});
  // Starting at 1 skips the "[SFG]" line that the writer left in place when it appended.
  again.ReadPresetSections(out, 1);
  std::vector<std::string> out2{"[SFG]"};
  again.WritePresetSections(out2);
  EXPECT_EQ(out2, out);
}

TEST(ModBanks, RenumberingFollowsTheFonts) {
  ModBanks m;
  m.SetModIndex(0, 0, 1);
  m.SetModIndex(0, 1, 2);
  m.SetModIndex(0, 2, 3);
  m.SetModIndex(0, 3, kModDisabled);
  m.SetModIndex(0, 4, 0);

  // Both arguments use the stored numbering from 1. Automatic and disabled entries name no font
  // and must not move.
  m.SwapModFonts(1, 2);
  EXPECT_EQ(m.GetModIndex(0, 0), 2);
  EXPECT_EQ(m.GetModIndex(0, 1), 1);
  EXPECT_EQ(m.GetModIndex(0, 2), 3);
  EXPECT_EQ(m.GetModIndex(0, 3), kModDisabled);
  EXPECT_EQ(m.GetModIndex(0, 4), 0);
  m.SwapModFonts(1, 2);

  // Entries on the removed font fall back to automatic, and higher ones drop by one: 3 becomes 2.
  m.RemoveModFont(2);  // the second of three fonts leaves
  EXPECT_EQ(m.GetModIndex(0, 0), 1);
  EXPECT_EQ(m.GetModIndex(0, 1), 0);
  EXPECT_EQ(m.GetModIndex(0, 2), 2);
  EXPECT_EQ(m.GetModIndex(0, 3), kModDisabled);
  EXPECT_EQ(m.GetModIndex(0, 4), 0);

  m.SetModIndex(0, 5, 9);
  // The argument is the number of fonts left: 9 exceeds 2 and becomes automatic, while 2 is still
  // valid.
  m.DropUnknownFontIndexes(2);
  EXPECT_EQ(m.GetModIndex(0, 5), 0);
  EXPECT_EQ(m.GetModIndex(0, 2), 2);
  EXPECT_EQ(m.GetModIndex(0, 3), kModDisabled);
}

TEST(ModBanks, ResolvePresetFallbacks) {
  ModBanks m;
  EXPECT_EQ(m.ResolvePreset(0, 0), -1);  // nothing loaded
  std::vector<std::vector<std::int16_t>> rows(129);
  rows[0].assign(128, 0);
  rows[0][0] = 1;
  rows[0][5] = 2;
  rows[8].assign(128, 0);
  rows[8][5] = 3;
  rows[128].assign(128, 0);
  rows[128][0] = 4;
  rows[128][25] = 5;
  m.SetPresetRows(rows, 5);
  EXPECT_EQ(m.PresetCount(), 5);
  EXPECT_EQ(m.PresetRow(8, 5), 3);
  // PresetRow reports the exact slot without falling back, unlike ResolvePreset.
  EXPECT_EQ(m.PresetRow(8, 6), 0);
  // A key is bank * 256 + program, so 8:5 gives 2053. Key 0 is a real preset (0:0), which is why
  // failure is -1. Banks above 128 are treated as the drum bank.
  struct {
    int bank, program, key;
  } cases[] = {
      {0, 5, 5},
      {8, 5, 8 * 256 + 5},
      {9, 5, 5},  // bank missing: bank 0
      {8, 0, 0},
      {8, 7, -1},  // neither: none
      {128, 25, 32768 + 25},
      {128, 30, 32768},  // missing kit: kit 0
      {200, 25, 32768 + 25},
      {-1, 0, -1},
      {0, 128, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m.ResolvePreset(c.bank, c.program), c.key) << c.bank << ":" << c.program;
  // A disabled preset still resolves to itself.
  m.SetModIndex(8, 5, kModDisabled);
  // Resolving does not look at the disabled mark, so it has to be asked for separately.
  EXPECT_TRUE(m.IsPresetDisabled(8, 5));
  EXPECT_EQ(m.ResolvePreset(8, 5), 8 * 256 + 5);
  // Replacing the index takes effect at once; an empty table answers -1 again.
  m.SetPresetRows({}, 0);
  EXPECT_EQ(m.ResolvePreset(0, 5), -1);
  EXPECT_EQ(m.PresetCount(), 0);
}

}  // namespace
}  // namespace tavik
