// Group files: both forms, name resolution (also for files written on Windows), the round trip,
// renumbering of font choices when fonts are missing, and the save question and failed saves.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "settings/text_file.h"
#include "soundfont/font_fixture.h"

namespace tavik::test {
namespace {

// Both fonts supply 0:0, so that preset shows which font was chosen. The others exist in one font
// only, which makes four different presets in all.
const std::map<int, std::string> kFontA = {
    {Key(0, 0), "Piano A"}, {Key(0, 1), "Bright A"}, {Key(128, 0), "Standard A"}};
const std::map<int, std::string> kFontB = {{Key(0, 0), "Piano B"}, {Key(8, 4), "Tine EP"}};

// One input for ParseGroupLines with the expected result. presetStart is the index of the line
// where the preset part begins, or the number of lines when there is none.
struct ParseCase {
  const char* what;
  std::vector<std::string> lines;
  bool sectionForm;
  std::vector<std::pair<std::string, int>> fonts;
  std::size_t presetStart;
};

TEST(ParseGroupLinesTest, BothFormsAndTheirCaseRules) {
  // In the first case the preset part starts at index 10, so the font section after it is not
  // read. The volume " 80 " becomes 80 although the name " x.sf2" keeps its blank, and "abc" falls
  // back to 100. In the line form names are trimmed, the prefix x is no number and gives 100, and
  // -5 is kept as it stands.
  const ParseCase cases[] = {
      {"section form, [soundfont] in lower case, untrimmed names, bad volume",
       {"[SFG]", "version=1.6.8", "", "[SoundFont]", "filename=/a/b.sf2", "volume= 80 ", "",
        "[soundfont]", "FileName= x.sf2", "volume=abc", "[PRESET 000:001]", "Volume=120",
        "[SoundFont]", "filename=late.sf2"},
       true,
       {{"/a/b.sf2", 80}, {" x.sf2", 100}},
       10},
      {"[sfg] in lower case ends the font part at once",
       {"[sfg]", "[SoundFont]", "filename=a.sf2"},
       true,
       {},
       0},
      {"keys are not trimmed; lines before a section are ignored; header keys are ignored",
       {"  [SFG]", "filename=header.sf2", "[SoundFont]", "filename =a.sf2", "volume =5",
        "filename=b.sf2", "no equals sign"},
       true,
       {{"b.sf2", 100}},
       7},
      {"a font section without a file name",
       {"[SFG]", "[SoundFont]", "volume=50"},
       true,
       {{"", 50}},
       3},
      {"line form: volume=name, a bare name, blanks around both",
       {"80=piano.sf2", "   ", "piano.sf2", " x = organ.sf2 ", "-5=neg.sf2"},
       false,
       {{"piano.sf2", 80}, {"piano.sf2", 100}, {"organ.sf2", 100}, {"neg.sf2", -5}},
       5},
      {"no lines", {}, false, {}, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    ParsedGroup g = ParseGroupLines(c.lines);
    EXPECT_EQ(g.sectionForm, c.sectionForm);
    std::vector<std::pair<std::string, int>> got;
    // Names and volumes are copied into pairs so that the whole list, its order and its length are
    // compared in one step.
    for (const auto& f : g.fonts) got.emplace_back(f.name, f.volume);
    EXPECT_EQ(got, c.fonts);
    EXPECT_EQ(g.presetStart, c.presetStart);
  }
}

TEST(ResolveFontFileTest, AsWrittenThenBesideTheGroupNeverAWindowsPath) {
  TempDir dir;
  std::filesystem::create_directory(dir / "grp");
  // here.sf2 exists in both folders, so the result shows that the path as written is tried before
  // the group's folder.
  WriteBytes(dir / "here.sf2", "");
  WriteBytes(dir / "grp/here.sf2", "");
  WriteBytes(dir / "grp/piano.sf2", "");
  const std::string grp = dir / "grp";
  EXPECT_EQ(ResolveFontFile(dir / "here.sf2", grp), dir / "here.sf2");
  // The folder does not exist, so only the last part of the path is kept and looked for beside the
  // group.
  EXPECT_EQ(ResolveFontFile("/elsewhere/piano.sf2", grp), grp + "/piano.sf2");
  EXPECT_EQ(ResolveFontFile("C:\\Music\\SF\\piano.sf2", grp), grp + "/piano.sf2");
  // A drive letter without a backslash also has to be cut off, or the name searched for would be
  // "D:piano.sf2".
  EXPECT_EQ(ResolveFontFile("D:piano.sf2", grp), grp + "/piano.sf2");
  EXPECT_EQ(ResolveFontFile("..\\grp\\piano.sf2", grp), grp + "/piano.sf2");
  EXPECT_EQ(ResolveFontFile("missing.sf2", grp), "");
  EXPECT_EQ(ResolveFontFile("", grp), "");
  // Nothing is left after the last backslash. An empty name must not resolve to the group's folder
  // itself, which does exist.
  EXPECT_EQ(ResolveFontFile("C:\\", grp), "");
  EXPECT_EQ(ResolveFontFile("grp", dir.path()), "");  // a folder is not a font
}

using GroupFileTest = FontFixture;

TEST_F(GroupFileTest, SectionFormLoadsFontsVolumesAndChoices) {
  std::string a = MakeFont("A.sf2", kFontA), b = MakeFont("B.sf2", kFontB);
  // A is written as a relative name without a volume, and B as a full path with one, so a single
  // group covers both ways of finding a font and the default volume.
  std::string g = Write("g.sfg",
                        "[SFG]\r\nversion=1.6.8\r\n\r\n[SoundFont]\r\nfilename=A.sf2\r\n"
                        "\r\n[SoundFont]\r\nfilename=" +
                            b +
                            "\r\nvolume=80\r\n\r\n"
                            "[PRESET 000:000]\r\nIndex=1\r\nVolume=120\r\n\r\n");
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  EXPECT_TRUE(ui.warnings.empty());
  const TFontList& list = fonts->FontList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].FontPath, a);  // relative name found beside the group
  EXPECT_EQ(list[0].FontName, "A.sf2");
  EXPECT_EQ(list[0].FontVolume, 100);
  EXPECT_EQ(list[1].FontVolume, 80);
  // Volumes in the file are percentages and the synthesizer takes a factor, so 80 is sent as 0.8.
  // The missing volume of A counts as 100 and is sent as 1.
  EXPECT_EQ(CallsStarting("FontSetVolume"),
            (std::vector<std::string>{"FontSetVolume 2 1", "FontSetVolume 3 0.8"}));
  EXPECT_TRUE(fonts->IsGroup);
  EXPECT_EQ(fonts->CurrentFontFile, g);
  // A has three presets and B has two; 0:0 is in both and counts once.
  EXPECT_EQ(engine.Mods.PresetCount(), 4);  // 0:0, 0:1, 8:4, 128:0

  // The variable has no value of its own, so both checks below depend on the call writing it for a
  // chosen font as well as for an automatic one.
  bool explicitChoice;
  // Without the Index line this would be font 0, since A comes first and has the preset too.
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 0), &explicitChoice), 1);
  EXPECT_TRUE(explicitChoice);
  EXPECT_EQ(fonts->FontForPresetKey(Key(8, 4), &explicitChoice), 1);
  EXPECT_FALSE(explicitChoice);
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 1)), 0);
  // -1 is the answer for a preset that no font has, for a negative key and for a program above
  // 127, so callers need not check the key first.
  EXPECT_EQ(fonts->FontForPresetKey(Key(128, 5)), -1);
  EXPECT_EQ(fonts->FontForPresetKey(-1), -1);
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 200)), -1);
  EXPECT_EQ(engine.Mods.GetModVolume(0, 0), 120);

  synth.Clear();
  fonts->ApplyFontsToSynth();
  // The explicit choice differs from the automatic one: one entry ahead of the whole fonts.
  EXPECT_EQ(CallsStarting("StreamSetFonts"),
            (std::vector<std::string>{"StreamSetFonts 3: 3/0/0 2/-1/0 3/-1/0"}));
}

TEST_F(GroupFileTest, LineFormLeavesMissingFontsOutAndHasNoSettings) {
  MakeFont("A.sf2", kFontA);
  MakeFont("B.sf2", kFontB);
  // Blank lines are skipped without a warning. After nothere.sf2 is left out, B moves up to
  // position 1 in the list.
  std::string g = Write("old.sfg", "80=A.sf2\r\n\r\nnothere.sf2\r\nB.sf2\r\n");
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  EXPECT_EQ(ui.warnings, std::vector<std::string>{std::string(kWarnFontNotFound) + "nothere.sf2"});
  ASSERT_EQ(fonts->FontList().size(), 2u);
  EXPECT_EQ(fonts->FontList()[0].FontVolume, 80);
  EXPECT_EQ(fonts->FontList()[1].FontVolume, 100);
  // A group in line form carries no preset settings, and the index is then -1 and not 0, the value
  // that a preset without a choice has in the section form.
  EXPECT_EQ(engine.Mods.GetModIndex(0, 0), -1);
}

TEST_F(GroupFileTest, SavedGroupLoadsBackAndSavesByteIdentical) {
  std::string a = MakeFont("A.sf2", kFontA), b = MakeFont("B.sf2", kFontB);
  // The input differs from what is saved on purpose: bare line feeds, presets out of order, a
  // lower-case header, blanks around the memo and a font without a volume. Disabled=0 also counts
  // as disabled and is saved as Disabled=1.
  std::string g =
      Write("g.sfg",
            "[SFG]\n[SoundFont]\nfilename=A.sf2\nvolume=150\n[SoundFont]\nfilename=B.sf2\n"
            "[PRESET 128:000]\nCutOff=40\n[preset 000:000]\nIndex=1\nMemo= 메모 \n"
            "[PRESET 000:001]\nDisabled=0\n[PRESET 000:099]\nVolume=50\n");
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  fonts->GroupModified = true;
  ASSERT_TRUE(fonts->SaveGroup());
  EXPECT_FALSE(fonts->GroupModified);
  // Saving writes the full path in place of the relative name, the default volume 100 for B, the
  // memo without its outer blanks and CRLF line ends. Index stays 1, the numbering of the file.
  const std::string first = ReadBytes(g);
  // Sections in bank and program order; the preset no font supplies (0:99) is dropped.
  EXPECT_EQ(first,
            "[SFG]\r\nversion=1.6.8\r\n\r\n"
            "[SoundFont]\r\nfilename=" +
                a +
                "\r\nvolume=150\r\n\r\n"
                "[SoundFont]\r\nfilename=" +
                b +
                "\r\nvolume=100\r\n\r\n"
                "[PRESET 000:000]\r\nIndex=1\r\nMemo=메모\r\n\r\n"
                "[PRESET 000:001]\r\nDisabled=1\r\n\r\n"
                "[PRESET 128:000]\r\nCutOff=40\r\n\r\n");

  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  EXPECT_EQ(fonts->FontList().size(), 2u);
  EXPECT_EQ(fonts->FontList()[0].FontVolume, 150);
  // The file says Index=1, the second font. In memory it is one higher, because 0 stands for no
  // choice.
  EXPECT_EQ(engine.Mods.GetModIndex(0, 0), 2);
  EXPECT_TRUE(engine.Mods.IsPresetDisabled(0, 1));
  EXPECT_EQ(engine.Mods.GetModCutOff(128, 0), 40);
  EXPECT_EQ(engine.Mods.GetModMemo(0, 0), "메모");
  ASSERT_TRUE(fonts->SaveGroup());
  // The text saved first is already in its final form, so saving what was loaded from it must not
  // change a byte.
  EXPECT_EQ(ReadBytes(g), first);
}

TEST_F(GroupFileTest, WindowsWrittenGroupWithBackslashPathsAndCp949Memo) {
  std::filesystem::create_directory(dir / "grp");
  // The fonts lie beside the group and not in the current folder, so they are found only if the
  // Windows folders are cut off.
  std::string a = MakeFont("A.sf2", kFontA, 1000, dir / "grp");
  std::string b = MakeFont("B.sf2", kFontB, 1000, dir / "grp");
  // A file literally named like the Windows path in the current folder must not be taken.
  const std::string cwd = std::filesystem::current_path().string();
  // A relative name is looked up in the current folder, and a backslash is an ordinary character
  // in a file name here. The decoy therefore has to lie in the current folder to be a real
  // temptation.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  MakeFont("C:\\Music\\SF\\A.sf2", {{Key(0, 0), "Wrong"}});
  const std::string memo949 = "\xc7\xc7\xbe\xc6\xb3\xeb \xb8\xde\xb8\xf0";  // 피아노 메모
  std::string g = Write("grp/win.sfg",
                        "[SFG]\r\nversion=1.6.8\r\n\r\n[SoundFont]\r\n"
                        "filename=C:\\Music\\SF\\A.sf2\r\nvolume=100\r\n\r\n[SoundFont]\r\n"
                        "filename=D:B.sf2\r\nvolume=90\r\n\r\n[PRESET 000:000]\r\nIndex=1\r\n"
                        "Memo=" +
                            memo949 + "\r\n\r\n");
  // The result is kept and checked only after the folder is set back: the current folder belongs
  // to the whole process, and a failed assertion returns from the test at once.
  bool loaded = fonts->LoadFontOrGroup(g, false);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(ui.warnings.empty());
  ASSERT_EQ(fonts->FontList().size(), 2u);
  EXPECT_EQ(fonts->FontList()[0].FontPath, a);
  EXPECT_EQ(fonts->FontList()[1].FontPath, b);
  // The decoy would give the name "Wrong", so this shows which file was opened and not merely that
  // one was.
  EXPECT_EQ(fonts->FontList()[0].PresetNames[0][0], "Piano A");
  EXPECT_EQ(engine.Mods.GetModMemo(0, 0), "피아노 메모");

  fonts->GroupModified = true;
  ASSERT_TRUE(fonts->SaveGroup());
  const std::string saved = ReadBytes(g);
  // The save replaces the Windows path by the path where the font was found, so the next load no
  // longer has to search.
  EXPECT_NE(saved.find("filename=" + a + "\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Memo=피아노 메모\r\n"), std::string::npos);  // written back as UTF-8
}

TEST_F(GroupFileTest, FontsMovedWithTheGroupAreFoundBesideIt) {
  std::filesystem::create_directory(dir / "old");
  std::string oldA = dir / "old/A.sf2", oldB = dir / "old/B.sf2";
  // The group names both fonts by their full paths in the old folder, the form in which SaveGroup
  // writes them.
  WriteBytes(dir / "old/g.sfg", "[SFG]\r\n[SoundFont]\r\nfilename=" + oldA +
                                    "\r\n[SoundFont]\r\nfilename=" + oldB +
                                    "\r\n[PRESET 000:000]\r\nIndex=1\r\n");
  WriteBytes(oldA, "");
  WriteBytes(oldB, "");
  // After the rename the paths inside the group lead nowhere, while group and fonts still lie side
  // by side.
  std::filesystem::rename(dir / "old", dir / "new");
  // The synthesizer has to know the fonts under their new paths, so they are made only after the
  // move.
  std::string a = MakeFont("A.sf2", kFontA, 1000, dir / "new");
  std::string b = MakeFont("B.sf2", kFontB, 1000, dir / "new");
  ASSERT_TRUE(fonts->LoadFontOrGroup(dir / "new/g.sfg", false));
  EXPECT_TRUE(ui.warnings.empty());
  ASSERT_EQ(fonts->FontList().size(), 2u);
  EXPECT_EQ(fonts->FontList()[0].FontPath, a);
  EXPECT_EQ(fonts->FontList()[1].FontPath, b);
  // Both fonts were found, so Index=1 still means the second one.
  EXPECT_EQ(fonts->FontForPresetKey(Key(0, 0)), 1);
}

TEST_F(GroupFileTest, MissingAndUnloadableFontsRenumberLaterChoices) {
  MakeFont("A.sf2", kFontA);
  Write("C.sf2", "not a soundfont");  // exists, but the synthesizer cannot open it
  MakeFont("D.sf2", {{Key(0, 0), "Piano D"}, {Key(0, 2), "EP D"}});
  // The file numbers the fonts A 0, B 1, C 2 and D 3. With B and C left out, D becomes font 1, and
  // choices that point to D have to follow it.
  std::string g =
      Write("g.sfg",
            "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\n[SoundFont]\r\nfilename=B.sf2\r\n"
            "[SoundFont]\r\nfilename=C.sf2\r\n[SoundFont]\r\nfilename=D.sf2\r\n"
            "[PRESET 000:000]\r\nIndex=3\r\n"  // D
            "[PRESET 000:001]\r\nIndex=1\r\n"  // B, missing
            "[PRESET 000:002]\r\nIndex=2\r\n"  // C, not loadable
            "[PRESET 001:000]\r\nDisabled=1\r\n"
            "[PRESET 000:003]\r\nIndex=0\r\n");  // A
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  // The warnings come in the order of the file. A font that was not found is named as the group
  // wrote it, one that cannot be opened by its resolved path.
  EXPECT_EQ(ui.warnings,
            (std::vector<std::string>{std::string(kWarnFontNotFound) + "B.sf2",
                                      std::string(kWarnFontNotLoaded) + (dir / "C.sf2")}));
  ASSERT_EQ(fonts->FontList().size(), 2u);
  EXPECT_EQ(fonts->FontList()[1].FontName, "D.sf2");
  // Index=3 becomes font 1 after the renumbering and is stored as 2.
  EXPECT_EQ(engine.Mods.GetModIndex(0, 0), 2);  // still D, now the second font
  // A choice whose font is gone becomes 0, the automatic choice, and must not slide to the font
  // that took its number.
  EXPECT_EQ(engine.Mods.GetModIndex(0, 1), 0);
  EXPECT_EQ(engine.Mods.GetModIndex(0, 2), 0);
  // The disabled mark is not a font number, so the renumbering has to leave it alone.
  EXPECT_EQ(engine.Mods.GetModIndex(1, 0), kModDisabled);
  EXPECT_EQ(engine.Mods.GetModIndex(0, 3), 1);
}

TEST_F(GroupFileTest, FailedLoadsKeepTheFontsInUse) {
  std::string a = MakeFont("A.sf2", kFontA);
  ASSERT_TRUE(fonts->LoadFontOrGroup(a, false));
  fonts->ApplyFontsToSynth();
  // The handle tells whether the very same font stays in use; the same file opened again would
  // have another one.
  const SynthHandle h = fonts->FontList()[0].FontHandle;
  synth.Clear();

  const std::string missingGroup = dir / "nope.sfg";
  EXPECT_FALSE(fonts->LoadFontOrGroup(missingGroup, false));
  const std::string bad = Write("bad.sf2", "x");
  EXPECT_FALSE(fonts->LoadFontOrGroup(bad, false));
  // An empty name fails without a warning, which is why the list below has two entries for three
  // failed loads.
  EXPECT_FALSE(fonts->LoadFontOrGroup("", false));
  EXPECT_EQ(ui.warnings, (std::vector<std::string>{std::string(kWarnGroupNotFound) + missingGroup,
                                                   std::string(kWarnFontNotLoaded) + bad}));
  ASSERT_EQ(fonts->FontList().size(), 1u);
  EXPECT_EQ(fonts->FontList()[0].FontHandle, h);
  EXPECT_EQ(fonts->CurrentFontFile, a);
  // The old font was never released, not even for a moment, so the stream can go on playing from
  // it.
  EXPECT_TRUE(CallsStarting("FontFree").empty());
}

TEST_F(GroupFileTest, ExtensionDecidesSingleFontOrGroup) {
  // The upper-case extension must still be taken as a single font; read as a group, the file would
  // bring no preset names.
  std::string upper = MakeFont("UPPER.SF2", kFontB);
  std::string g = Write("g.sfg",
                        "[SFG]\r\n[SoundFont]\r\nfilename=UPPER.SF2\r\n"
                        "[PRESET 000:000]\r\nVolume=50\r\n");
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  EXPECT_EQ(engine.Mods.GetModVolume(0, 0), 50);
  synth.Clear();
  ASSERT_TRUE(fonts->LoadFontOrGroup(upper, false));
  EXPECT_FALSE(fonts->IsGroup);
  // The volume 50 belonged to the group loaded before. Its settings must go with it, or they would
  // change the sound of the single font.
  EXPECT_EQ(engine.Mods.GetModVolume(0, 0), 100);       // a single font has no settings
  EXPECT_TRUE(CallsStarting("FontSetVolume").empty());  // left at the font's own volume

  // Any other extension is a group; saving one whose name does not end in .sfg does nothing.
  MakeFont("A.sf2", kFontA);
  std::string txt = Write("group.txt", "[SFG]\n[SoundFont]\nfilename=A.sf2\n");
  ASSERT_TRUE(fonts->LoadFontOrGroup(txt, false));
  EXPECT_TRUE(fonts->IsGroup);
  EXPECT_EQ(fonts->FontList().size(), 1u);
  engine.Mods.SetModVolume(0, 0, 70);
  fonts->GroupModified = true;
  // The save reports success although nothing is written, so a caller that waits for a save is not
  // held up by such a name.
  EXPECT_TRUE(fonts->SaveGroup());
  EXPECT_EQ(ReadBytes(txt), "[SFG]\n[SoundFont]\nfilename=A.sf2\n");

  // An empty group file is a group without fonts; the stream then gets an empty list.
  std::string empty = Write("empty.sfg", "");
  // The volume changed above is still unsaved. The answer no lets the next load go on if it asks
  // about it.
  ui.answerSave = false;
  ASSERT_TRUE(fonts->LoadFontOrGroup(empty, false));
  EXPECT_TRUE(fonts->IsGroup);
  EXPECT_TRUE(fonts->FontList().empty());
  synth.Clear();
  fonts->ApplyFontsToSynth();
  // The empty list has to be sent too, otherwise the stream would keep the fonts of the previous
  // group.
  EXPECT_EQ(CallsStarting("StreamSetFonts"), std::vector<std::string>{"StreamSetFonts 0:"});
}

TEST_F(GroupFileTest, ChangedGroupIsSavedOnRequestBeforeTheNextLoad) {
  MakeFont("A.sf2", kFontA);
  std::string single = MakeFont("B.sf2", kFontB);
  std::string g = Write("g.sfg", "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\n");

  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  // The setting and the flag live in different objects, engine.Mods and fonts, so the test sets
  // both.
  engine.Mods.SetModVolume(0, 0, 130);
  fonts->GroupModified = true;
  ui.answerSave = false;
  ASSERT_TRUE(fonts->LoadFontOrGroup(single, false));
  EXPECT_EQ(ui.asked, 1);
  // Answering no does not stop the load; it only drops the change, and the file stays without it.
  EXPECT_EQ(ReadBytes(g).find("Volume=130"), std::string::npos);

  // The group is read again from its file, so the dropped volume is gone and has to be set once
  // more for the second answer.
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  engine.Mods.SetModVolume(0, 0, 130);
  fonts->GroupModified = true;
  ui.answerSave = true;
  ASSERT_TRUE(fonts->LoadFontOrGroup(single, false));
  // The counter runs over the whole test. It stands at 2, so loading the group again in between
  // asked nothing.
  EXPECT_EQ(ui.asked, 2);
  EXPECT_NE(ReadBytes(g).find("[PRESET 000:000]\r\nVolume=130\r\n"), std::string::npos);
  EXPECT_FALSE(fonts->GroupModified);
}

TEST_F(GroupFileTest, FailedSaveLeavesTheOldGroupAndTheChanges) {
  MakeFont("A.sf2", kFontA);
  std::string single = MakeFont("B.sf2", kFontB);
  const std::string original = "[SFG]\r\n[SoundFont]\r\nfilename=A.sf2\r\n";
  std::string g = Write("g.sfg", original);
  ASSERT_TRUE(fonts->LoadFontOrGroup(g, false));
  // The long memo makes sure that the new text is far larger than the limit set below, so the
  // write must fail.
  engine.Mods.SetModMemo(0, 0, std::string(200, 'm'));
  fonts->GroupModified = true;
  ui.answerSave = true;

  // Writes beyond 16 bytes fail (a full disk, as far as the writer can tell).
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
  // returns an error instead, as it would on a full disk.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, because a process without privileges cannot raise its hard
  // limit again.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit is lifted. The limit holds for each file the
  // process writes, including a test log, and an early return would leave it in force.
  bool loaded = fonts->LoadFontOrGroup(single, false);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit is raised before the handler returns, so that no write in between can end the
  // process.
  std::signal(SIGXFSZ, oldHandler);

  // The save was wanted and failed, so the load is refused as well; going on would throw the
  // changes away.
  EXPECT_FALSE(loaded);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_NE(ui.errors[0].find(g), std::string::npos);
  EXPECT_TRUE(fonts->GroupModified);
  EXPECT_EQ(fonts->CurrentFontFile, g);
  EXPECT_EQ(fonts->FontList().size(), 1u);
  EXPECT_EQ(engine.Mods.GetModMemo(0, 0), std::string(200, 'm'));
  // The old file is complete although the write broke off after 16 bytes, so the new text must not
  // be written straight over it.
  EXPECT_EQ(ReadBytes(g), original);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 3);  // A.sf2, B.sf2, g.sfg: no temporary file left behind
}

}  // namespace
}  // namespace tavik::test
