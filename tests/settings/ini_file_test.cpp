#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "common/temp_dir.h"

namespace tavik {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct IntCase {
  const char* file;
  const char* section;
  const char* key;
  int def;
  int expected;
};

TEST(IniFile, ReadsIntegersLikeTheProfileFunctions) {
  const IntCase cases[] = {
      {"[KVS]\r\nVoices=300\r\n", "KVS", "Voices", 500, 300},
      {"[kvs]\nvoices=300\n", "KVS", "Voices", 500, 300},               // case, LF only
      {"[ KVS ]\r\n  Voices =  -12  \r\n", "KVS", "Voices", 500, -12},  // blanks around
      {"[KVS]\r\nUseASIO=0x1\r\n", "KVS", "UseASIO", 0, 1},
      {"[KVS]\r\nUseASIO=0XfF\r\n", "KVS", "UseASIO", 0, 255},
      {"[KVS]\r\nX=0xFFFFFFFF\r\n", "KVS", "X", 7, -1},
      {"[KVS]\r\nX=0x\r\n", "KVS", "X", 7, 7},  // "0x" alone is not hexadecimal, nor a number
      {"[KVS]\r\nX=0x1G\r\n", "KVS", "X", 7, 7},
      {"[KVS]\r\nX=0x123456789\r\n", "KVS", "X", 7, 7},
      {"[KVS]\r\nVoices=abc\r\n", "KVS", "Voices", 500, 500},
      {"[KVS]\r\nVoices=12abc\r\n", "KVS", "Voices", 500, 500},
      {"[KVS]\r\nVoices=\r\n", "KVS", "Voices", 500, 500},
      {"[KVS]\r\nVoices=2147483647\r\n", "KVS", "Voices", 5, 2147483647},
      {"[KVS]\r\nVoices=-2147483648\r\n", "KVS", "Voices", 5, -2147483647 - 1},
      {"[KVS]\r\nVoices=2147483648\r\n", "KVS", "Voices", 5, 5},
      {"[KVS]\r\nVoices=99999999999999999999\r\n", "KVS", "Voices", 5, 5},
      {"[KVS]\r\nVoices=1\r\nVoices=2\r\n", "KVS", "Voices", 5, 1},        // first key wins
      {"[KVS]\r\nA=1\r\n[KVS]\r\nVoices=2\r\n", "KVS", "Voices", 5, 5},    // first section
      {"[Other]\r\nVoices=1\r\n[KVS]\r\nA=1\r\n", "KVS", "Voices", 5, 5},  // other section
      {"[KVS]\r\n;Voices=1\r\n", "KVS", "Voices", 5, 5},                   // comment
      {"Voices=1\r\n[KVS]\r\n", "KVS", "Voices", 5, 5},                    // before any section
      {"", "KVS", "Voices", 5, 5},
  };
  for (const auto& c : cases) {
    IniFile f = IniFile::FromBytes(c.file);
    EXPECT_EQ(f.ReadInteger(c.section, c.key, c.def), c.expected) << c.file;
  }
  IniFile f = IniFile::FromBytes("[KVS]\r\nA=2\r\nB=0\r\nC=x\r\n");
  EXPECT_TRUE(f.ReadBool("KVS", "A", false));
  EXPECT_FALSE(f.ReadBool("KVS", "B", true));
  EXPECT_TRUE(f.ReadBool("KVS", "C", true));  // not a number: the default
}

TEST(IniFile, CutsTextValuesAt2047Characters) {
  std::string ascii(3000, 'a');
  std::string korean;
  for (int i = 0; i < 2100; ++i) korean += "한";
  IniFile f = IniFile::FromBytes("[S]\r\nA=" + ascii + "\r\nK=" + korean + "\r\n");
  EXPECT_EQ(f.ReadString("S", "A", ""), std::string(2047, 'a'));
  std::string k = f.ReadString("S", "K", "");
  EXPECT_EQ(k.size(), 2047u * 3);  // characters, not bytes, and no character split
  EXPECT_EQ(f.ReadString("S", "Missing", "dflt"), "dflt");
}

TEST(IniFile, WritingChangesOnlyTheKeysWritten) {
  const std::string original =
      "; my comment\r\n"
      "[KVS]\r\n"
      "Unknown = keep me \r\n"
      "VOICES=300\r\n"
      "\r\n"
      "[Mine]\r\n"
      "x=1\r\n"
      "\r\n"
      "[Boost]\r\n"
      "Use=1\r\n";
  IniFile f = IniFile::FromBytes(original);
  f.WriteInteger("kvs", "Voices", 500);       // replaced where it stands, spelling kept
  f.WriteString("KVS", "SoundFont", "/a b");  // appended to its section, before the blank line
  f.WriteBool("Boost", "Use", false);
  f.WriteInteger("Delay", "Time", 340);  // a new section at the end
  EXPECT_EQ(f.ToBytes(),
            "; my comment\r\n"
            "[KVS]\r\n"
            "Unknown = keep me \r\n"
            "VOICES=500\r\n"
            "SoundFont=/a b\r\n"
            "\r\n"
            "[Mine]\r\n"
            "x=1\r\n"
            "\r\n"
            "[Boost]\r\n"
            "Use=0\r\n"
            "\r\n"
            "[Delay]\r\n"
            "Time=340\r\n");

  // LF-only and a missing last line end: read the same, written with CR LF.
  IniFile lf = IniFile::FromBytes("[A]\nk=v\n[B]\nz=1");
  EXPECT_EQ(lf.ReadString("B", "z", ""), "1");
  EXPECT_EQ(lf.ToBytes(), "[A]\r\nk=v\r\n[B]\r\nz=1\r\n");

  // A value cannot break the file into extra lines.
  IniFile nl;
  nl.WriteString("S", "K", "a\r\nb\nc");
  EXPECT_EQ(nl.ToBytes(), "[S]\r\nK=a  b c\r\n");
}

TEST(IniFile, ReadsWindowsKoreanFilesAsCp949) {
  // "C:\음악\피아노.sf2" as Korean Windows stores it.
  const std::string cp949 = "C:\\\xC0\xBD\xBE\xC7\\\xC7\xC7\xBE\xC6\xB3\xEB.sf2";
  IniFile f = IniFile::FromBytes("[KVS]\r\nSoundFont=" + cp949 + "\r\n");
  EXPECT_EQ(f.ReadString("KVS", "SoundFont", ""), "C:\\음악\\피아노.sf2");
  // Once decoded the file is written as UTF-8.
  EXPECT_EQ(f.ToBytes(), "[KVS]\r\nSoundFont=C:\\음악\\피아노.sf2\r\n");

  // UTF-8 stays UTF-8 (and is not mistaken for CP949), a byte order mark is kept.
  IniFile u = IniFile::FromBytes("\xEF\xBB\xBF[KVS]\r\nSoundFont=/음악/a.sf2\r\n");
  EXPECT_EQ(u.ReadString("KVS", "SoundFont", ""), "/음악/a.sf2");
  EXPECT_EQ(u.ToBytes(), "\xEF\xBB\xBF[KVS]\r\nSoundFont=/음악/a.sf2\r\n");

  // Bytes that are neither become U+FFFD, and the rest of the line survives.
  EXPECT_EQ(Cp949ToUtf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(IniFile, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("음악 \xF0\x9F\x8E\xB5"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xBD"));          // overlong / CP949 lead byte
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE6\x97"));          // cut short
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
}

TEST(IniFile, LoadFileTellsMissingFromUnreadable) {
  TempDir dir;
  IniFile f;
  EXPECT_EQ(f.LoadFile(dir / "none.ini"), IniFile::LoadResult::Missing);
  EXPECT_EQ(f.LoadFile(dir.path()), IniFile::LoadResult::Unreadable);
  WriteBytes(dir / "a.ini", "[S]\nk=1\n");
  EXPECT_EQ(f.LoadFile(dir / "a.ini"), IniFile::LoadResult::Read);
  EXPECT_EQ(f.ReadInteger("S", "k", 0), 1);
}

TEST(WriteFileReplacing, ReplacesWholeFileKeepingPermissionsAndLinks) {
  TempDir dir;
  const std::string path = dir / "Tavik.Ini";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteFileReplacing(path, "new contents", false);
  EXPECT_EQ(ReadBytes(path), "new contents");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A settings file kept elsewhere through a link: the target changes, the link stays.
  std::filesystem::create_directory(dir / "real");
  WriteBytes(dir / "real/t.ini", "x");
  std::filesystem::create_symlink(dir / "real/t.ini", dir / "link.ini");
  WriteFileReplacing(dir / "link.ini", "linked", false);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
  EXPECT_EQ(ReadBytes(dir / "real/t.ini"), "linked");

  // A missing folder is made only when asked for.
  EXPECT_THROW(WriteFileReplacing(dir / "cfg/Tavik/Tavik.Ini", "a", false), SettingsWriteError);
  WriteFileReplacing(dir / "cfg/Tavik/Tavik.Ini", "a", true);
  EXPECT_EQ(ReadBytes(dir / "cfg/Tavik/Tavik.Ini"), "a");

  // Nothing but the files themselves is left in the folders.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 4);  // Tavik.Ini, real, link.ini, cfg
}

TEST(WriteFileReplacing, FailureNamesThePathAndLeavesTheOldFile) {
  TempDir dir;
  // The parent of the path is a file: nobody, root included, can create the file.
  WriteBytes(dir / "notafolder", "data");
  const std::string badPath = dir / "notafolder/Tavik.Ini";
  try {
    WriteFileReplacing(badPath, "x", true);
    FAIL() << "no error";
  } catch (const SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + badPath);
    EXPECT_EQ(e.path(), badPath);
  }
  EXPECT_EQ(ReadBytes(dir / "notafolder"), "data");

  // A folder stands where the file should be: it stays as it is.
  std::filesystem::create_directory(dir / "Tavik.Ini");
  WriteBytes(dir / "Tavik.Ini/inside", "i");
  EXPECT_THROW(WriteFileReplacing(dir / "Tavik.Ini", "x", false), SettingsWriteError);
  EXPECT_EQ(ReadBytes(dir / "Tavik.Ini/inside"), "i");
}

TEST(ReadOnlyByMode, TheWriteBitOfTheUsersClassDecides) {
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
    uid_t user;
    std::vector<gid_t> groups;
    bool readOnly;
  };
  const Case cases[] = {
      {0644, 1000, 100, 1000, {100}, false},
      {0444, 1000, 100, 1000, {100}, true},
      {0464, 1000, 100, 1000, {100}, true},  // the owner's bit, not the group's, for the owner
      {0444, 1000, 100, 0, {0}, true},       // root goes by the owner's bit
      {0644, 1000, 100, 0, {0}, false},
      {0464, 1000, 100, 2000, {7, 100}, false},  // a member of the file's group
      {0644, 1000, 100, 2000, {100}, true},
      {0646, 1000, 100, 2000, {200}, false},  // everybody else
      {0664, 1000, 100, 2000, {200}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModeForbidsWriting(c.mode, c.owner, c.group, c.user, c.groups), c.readOnly)
        << std::oct << c.mode << std::dec << " owner " << c.owner << " user " << c.user;

  TempDir dir;
  WriteBytes(dir / "t.ini", "x");
  EXPECT_FALSE(IsReadOnlyByMode(dir / "t.ini"));
  ASSERT_EQ(::chmod((dir / "t.ini").c_str(), 0444), 0);
  EXPECT_TRUE(IsReadOnlyByMode(dir / "t.ini"));  // for root as well
  EXPECT_FALSE(IsReadOnlyByMode(dir / "missing.ini"));
}

}  // namespace
}  // namespace tavik
