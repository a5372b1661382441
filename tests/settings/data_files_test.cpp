/*
 * Checks the order in which data files are looked for, by putting the same names into several
 * folders of a small installed tree and seeing which copy FindDataFile picks from the list
 * DataFolders made.
 */
#include "settings/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"

namespace tavik {
namespace {

using test::TempDir;
using test::WriteBytes;

TEST(DataFiles, InstalledThenBesideTheProgramThenTheUsersFolder) {
  TempDir dir;
  const std::string prefix = dir / "prefix";
  const std::string shared = prefix + "/share/tavik", exeDir = prefix + "/bin";
  const std::string config = dir / "config";
  for (const std::string& d : {shared, exeDir, config + "/Tavik"})
    std::filesystem::create_directories(d);
  // Gives null for other variables, so the real environment cannot change the result; the returned
  // pointer lasts as long as config does.
  const EnvLookup env = [&](const char* name) -> const char* {
    return std::string(name) == "XDG_CONFIG_HOME" ? config.c_str() : nullptr;
  };
  const std::vector<std::string> folders = DataFolders(exeDir, env);
  ASSERT_EQ(folders.size(), 3u);
  // Compared in normalised form, so the folder may be reached by way of the parent of bin.
  EXPECT_EQ(std::filesystem::weakly_canonical(folders[0]), shared);
  EXPECT_EQ(folders[1], exeDir);
  EXPECT_EQ(folders[2], config + "/Tavik");

  // a is in the first two folders and b in the last two, so each must come from the earlier one.
  WriteBytes(shared + "/a", "");
  WriteBytes(exeDir + "/a", "");
  WriteBytes(exeDir + "/b", "");
  WriteBytes(config + "/Tavik/b", "");
  WriteBytes(config + "/Tavik/c", "");
  std::filesystem::create_directories(shared + "/d");  // a folder is no file
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"a", shared + "/a"},       {"b", exeDir + "/b"},
      {"c", config + "/Tavik/c"}, {"d", shared + "/d"},  // nowhere: where it belongs
      {"none", shared + "/none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::filesystem::weakly_canonical(FindDataFile(c.name, folders)), c.expected)
        << c.name;

  // A build tree has no share/tavik beside it: a missing file is named beside the program.
  const std::vector<std::string> buildTree = DataFolders(dir / "build", env);
  std::filesystem::create_directories(dir / "build");
  EXPECT_EQ(FindDataFile("none", buildTree), dir / "build/none");
}

}  // namespace
}  // namespace tavik
