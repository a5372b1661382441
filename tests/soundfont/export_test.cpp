// Instrument list exports against golden files (tests/soundfont/data), the shipped templates,
// and the failures that must leave no file behind. TAVIK_UPDATE_GOLDEN=1 rewrites the golden
// files from the current output (review the diff before committing); a test that rewrites fails,
// and in CI (CI or TAVIK_REQUIRE_FIXTURES set) the variable is refused, so a leaked variable can
// never make the comparison pass against what it has just written.
#include "soundfont/export.h"

#include <cstdlib>
#include <filesystem>

#include "common/fixtures.h"
#include "settings/text_file.h"
#include "soundfont/font_fixture.h"

namespace tavik::test {
namespace {

// Loads fonts into the recording synthesizer, exports their instrument lists to a temporary folder
// and compares the results with golden files. Most tests share one mixed group: its row keys come
// from the loaded fonts, the export functions turn them into a file, and ExpectGolden compares
// that file's bytes. The golden files rest on the templates beside them in the test data, while
// the last test checks the shipped templates on their own.
const std::string kData = std::string(TAVIK_SOURCE_DIR) + "/tests/soundfont/data";

// Compares whole files byte for byte. In update mode a differing golden file is rewritten and the
// test fails at once; one that already matches goes on to the comparison and passes. In CI the
// failure is recorded and the comparison still runs, so a real difference is reported too.
void ExpectGolden(const std::string& file, const std::string& actualPath) {
  const std::string golden = kData + "/" + file;
  const std::string actual = ReadBytes(actualPath);
  if (std::getenv("TAVIK_UPDATE_GOLDEN")) {
    if (std::getenv("CI") || FixturesRequired()) {
      ADD_FAILURE() << "TAVIK_UPDATE_GOLDEN is set in a CI run; " << golden << " left as it is";
    } else if (actual != ReadBytes(golden)) {
      WriteBytes(golden, actual);
      ADD_FAILURE() << golden << " rewritten (TAVIK_UPDATE_GOLDEN): review it, run again without";
      return;
    }
  }
  EXPECT_EQ(actual, ReadBytes(golden)) << "differs from " << golden;
}

class ExportTest : public FontFixture {
 protected:
  // One group covering the exports' cases: families, bank prefixes, banks 120-127, drum kits,
  // names starting with a non-letter, names with blanks, a disabled preset, a font choice.
  void LoadMixedGroup() {
    // Keys are bank * 256 + program, so 8:4 is 2052 and the drum kit 128:40 is 32808. Both fonts
    // hold 0:0 and 128:40, which makes the group choose between them.
    MakeFont("A.sf2", {{Key(0, 0), "Grand Piano"},
                       {Key(0, 5), " Padded "},
                       {Key(0, 48), "*Strings"},
                       {Key(0, 16), "Organ"},
                       {Key(8, 4), "Tine EP"},
                       {Key(5, 1), "Bright"},
                       {Key(121, 3), "Telephone 2"},
                       {Key(3, 10), "Disabled one"},
                       {Key(128, 0), "Standard"},
                       {Key(128, 25), "TR-808"},
                       {Key(128, 40), "Brush"},
                       {Key(0, 127), "Gunshot"}});
    MakeFont("B.sf2", {{Key(0, 0), "Other Piano"},
                       {Key(1, 0), "Detuned"},
                       {Key(128, 40), "B Brush"},
                       {Key(127, 127), "한글"}});
    // Index counts the group's fonts from 0, so 128:040 comes from B.sf2. 0:0 has no such entry
    // and is left to the order of the fonts.
    group_ = Write("mygroup.sfg",
                   "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\n[SoundFont]\r\nfilename=B.sf2\r\n"
                   "[PRESET 128:040]\r\nIndex=1\r\n[PRESET 003:010]\r\nDisabled=1\r\n");
    ASSERT_TRUE(fonts->LoadFontOrGroup(group_, false));
  }
  std::string group_;
  // The test's own templates, so that editing the shipped ones in /data does not change the golden
  // output.
  const std::string templates_ = kData + "/templates";
};

TEST_F(ExportTest, InstrumentTreeWithAndWithoutGmNames) {
  LoadMixedGroup();
  const std::vector<int> rows = InstrumentRowKeys(*fonts);
  // A.sf2 gives 12 keys and B.sf2 adds 1:0 and 127:127, as its other two are already in A.sf2. The
  // disabled 3:10 is still counted among the 14 rows.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(ExportFileName(fonts->CurrentFontFile, ".nwcitree"), "mygroup.nwcitree");

  std::string err;
  ASSERT_TRUE(ExportNwcItree(*fonts, rows, nullptr, dir / "plain.nwcitree", &err)) << err;
  ExpectGolden("mygroup.nwcitree", dir / "plain.nwcitree");

  NameTemplate gm;
  ASSERT_TRUE(ReadNameTemplateFile(templates_, &gm, &err)) << err;
  // The same rows as for the plain export, so only the name template can make the two outputs
  // differ.
  ASSERT_TRUE(ExportNwcItree(*fonts, rows, &gm, dir / "gm.nwcitree", &err)) << err;
  ExpectGolden("mygroup_gm.nwcitree", dir / "gm.nwcitree");

  // Sorted by program, the entries of a family follow the program, not the bank.
  fonts->SortByProgram = true;
  // The new order needs a rebuilt index, and the row keys are asked for again because `rows` was
  // taken under the old order.
  fonts->RebuildPresetIndex();
  ASSERT_TRUE(ExportNwcItree(*fonts, InstrumentRowKeys(*fonts), nullptr, dir / "s.nwcitree", &err));
  ExpectGolden("mygroup_by_program.nwcitree", dir / "s.nwcitree");
}

TEST_F(ExportTest, InstrumentDefinitionFile) {
  LoadMixedGroup();
  std::string err;
  // Unlike the tree export, this one takes the template folder and reads the template itself.
  ASSERT_TRUE(ExportInsFile(*fonts, InstrumentRowKeys(*fonts), templates_, dir / "g.ins", &err))
      << err;
  ExpectGolden("mygroup.ins", dir / "g.ins");
}

TEST_F(ExportTest, GroupWithOnlyBankZeroHasNoDrumDefinition) {
  std::string a = MakeFont("basic.sf2", {{Key(0, 0), "Grand Piano"}, {Key(0, 24), "Nylon"}});
  ASSERT_TRUE(fonts->LoadFontOrGroup(a, false));
  std::string err;
  ASSERT_TRUE(ExportInsFile(*fonts, InstrumentRowKeys(*fonts), templates_, dir / "b.ins", &err));
  ExpectGolden("basic.ins", dir / "b.ins");
  const std::string text = ReadBytes(dir / "b.ins");
  // The line breaks on both sides make this match a whole line. These text checks do not depend on
  // the golden file, so they still hold after it has been rewritten.
  EXPECT_NE(text.find("\r\nPatch[0]=000-basic.sf2\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Drums-"), std::string::npos);
  EXPECT_EQ(text.find("Drum[*,*]"), std::string::npos);
}

// One `err` serves all the calls, so each failure has to put its own file name in it for the
// checks to pass.
TEST_F(ExportTest, MissingTemplateOrUnwritableTargetWritesNothing) {
  LoadMixedGroup();
  const auto rows = InstrumentRowKeys(*fonts);
  std::string err;
  NameTemplate gm;
  EXPECT_FALSE(ReadNameTemplateFile(dir / "nowhere", &gm, &err));
  EXPECT_NE(err.find("Instruments.template"), std::string::npos);
  EXPECT_FALSE(ExportInsFile(*fonts, rows, dir / "nowhere", dir / "x.ins", &err));
  EXPECT_NE(err.find("Tavik.ins.template"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.ins"));
  // No name template is passed, so the missing parent folder is what makes this export fail.
  EXPECT_FALSE(ExportNwcItree(*fonts, rows, nullptr, dir / "no/such/folder/x.nwcitree", &err));
  EXPECT_NE(err.find("x.nwcitree"), std::string::npos);
  // An existing file stays as it was when the new one cannot be made.
  std::filesystem::create_directory(dir / "sub");
  // The target path is an existing folder, which cannot be opened as a file for writing; it must
  // still be there afterwards.
  EXPECT_FALSE(ExportInsFile(*fonts, rows, templates_, dir / "sub", &err));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
}

TEST(ShippedTemplatesTest, DefineWhatTheExportsName) {
  const std::string data = std::string(TAVIK_SOURCE_DIR) + "/data";
  NameTemplate gm;
  std::string err;
  ASSERT_TRUE(ReadNameTemplateFile(data, &gm, &err)) << err;
  for (int p = 0; p < 128; ++p) {
    char key[16];
    // Program 5 gives "000:005". The names are trimmed below, so a blank one counts as missing.
    std::snprintf(key, sizeof key, "000:%03d", p);
    EXPECT_FALSE(Trim(gm[key]).empty()) << key;
  }
  EXPECT_EQ(gm["000:000"], "Acoustic Grand Piano");
  EXPECT_EQ(gm["000:127"], "Gunshot");

  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(data + "/Tavik.ins.template", &lines, &err)) << err;
  // Compares complete lines, so a longer name or a trailing blank does not count as a match.
  auto has = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  };
  for (const char* list : {"Tavik Controllers", "Tavik RPN", "Tavik NRPN", "General MIDI Drums",
                           "Roland GS Standard Set", "Roland GS Room Set", "Roland GS Power Set",
                           "Roland GS Electronic Set", "Roland GS TR-808 Set", "Roland GS Jazz Set",
                           "Roland GS Brush Set", "Roland GS Orchestra Set", "Roland GS SFX Set"})
    EXPECT_TRUE(has(std::string("[") + list + "]")) << list;
  // An NRPN number is its high part * 128 + its low part, and for the drum entries the low part is
  // the note: 2560 is 20 * 128 + 0, 3967 is 30 * 128 + 127.
  for (const char* nrpn : {"2560=Drum Cutoff #0", "3967=Drum Chorus #127", "160=Cutoff"})
    EXPECT_TRUE(has(nrpn)) << nrpn;
  while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
  // Blank lines at the end were dropped, so a template of nothing but blanks stops here before
  // back() is called on an empty vector. The heading has to be the last text, with no entries
  // below it.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), ".Instrument Definitions");
}

}  // namespace
}  // namespace tavik::test
