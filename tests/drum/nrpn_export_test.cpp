/*
 * Checks the exported list of drum NRPN numbers, first as lines in memory and then as bytes on
 * disk, including the error for a folder that does not exist.
 */
#include "drum/nrpn_export.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"

namespace tavik::test {
namespace {

TEST(NrpnExportTest, SevenBlocksOfOneLinePerDrumNote) {
  const std::vector<std::string> lines = BuildNrpnList();
  ASSERT_EQ(lines.size(), 896u);
  const std::pair<std::size_t, const char*> samples[] = {
      {0, "2560=Drum Cutoff #0"},          {127, "2687=Drum Cutoff #127"},
      {128, "2688=Drum Resonance #0"},     {256, "3072=Drum Coarse Tune #0"},
      {384 + 5, "3205=Drum Fine Tune #5"}, {512 + 36, "3364=Drum Level #36"},
      {640, "3712=Drum Reverb #0"},        {895, "3967=Drum Chorus #127"},
  };
  for (auto [i, text] : samples) EXPECT_EQ(lines[i], text) << i;
}

TEST(NrpnExportTest, WritesCrLfLinesAndReplacesTheFileWhole) {
  TempDir dir;
  std::string err;
  ASSERT_TRUE(ExportNrpnList(dir / "NRPN.txt", &err)) << err;
  const std::string first = ReadBytes(dir / "NRPN.txt");
  EXPECT_EQ(first.substr(0, 21), "2560=Drum Cutoff #0\r\n");
  EXPECT_EQ(first.substr(first.size() - 23), "3967=Drum Chorus #127\r\n");
  std::size_t crlf = 0;
  for (std::size_t p = 0; (p = first.find("\r\n", p)) != std::string::npos; p += 2) ++crlf;
  EXPECT_EQ(crlf, 896u);
  ASSERT_TRUE(ExportNrpnList(dir / "NRPN.txt", &err));
  // Equal bytes after a second export show that the old content was replaced, not appended to.
  EXPECT_EQ(ReadBytes(dir / "NRPN.txt"), first);

  EXPECT_FALSE(ExportNrpnList(dir / "missing/NRPN.txt", &err));
  EXPECT_NE(err.find("missing/NRPN.txt"), std::string::npos);
}

}  // namespace
}  // namespace tavik::test
