/*
 * Checks the plain text helpers behind the main window: byte and voice counts, the volume hint and
 * the recognition of dropped files. Each is a function from values to a string or a yes or no, so
 * no window is needed.
 */
#include "app/main_window_texts.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(MainWindowTexts, StatusTextsAndHints) {
  const std::pair<std::uint64_t, const char*> bytes[] = {{0, "0 Bytes"},
                                                         {999, "999 Bytes"},
                                                         {1000, "1,000 Bytes"},
                                                         {1234567, "1,234,567 Bytes"},
                                                         {4294967296ull, "4,294,967,296 Bytes"}};
  for (const auto& [n, text] : bytes) EXPECT_EQ(FormatLoadedBytes(n), text);
  // The locale's separator, also one of several bytes (French: U+202F).
  EXPECT_EQ(FormatLoadedBytes(1234567, "."), "1.234.567 Bytes");
  EXPECT_EQ(FormatLoadedBytes(1234567, "\u202f"), "1\u202f234\u202f567 Bytes");
  EXPECT_EQ(FormatLoadedBytes(999, "."), "999 Bytes");

  EXPECT_EQ(FormatVoiceCount(0.0f), "0");
  EXPECT_EQ(FormatVoiceCount(12.0f), "12");
  EXPECT_EQ(FormatVoiceCount(2.5f), "2.5");

  // Both percentages truncate; the default slider position after a reset gives 87 and 100.
  EXPECT_EQ(MasterVolumeHint(112, 127), "Master:(87%) SysEx:(100%)");
  EXPECT_EQ(MasterVolumeHint(128, 0), "Master:(100%) SysEx:(0%)");
  // The two scales differ: the first value is out of 128, the second out of 127. So 80 gives 62.5
  // and shows 62, and 100 gives 78.7 and shows 78.
  EXPECT_EQ(MasterVolumeHint(80, 100), "Master:(62%) SysEx:(78%)");
}

TEST(MainWindowTexts, DroppedFileNames) {
  // Only the extension at the very end counts, in either case: a folder named "x.sf2" or a bare
  // "sf2" without a dot is no soundfont.
  const std::pair<const char*, bool> names[] = {{"/x/piano.sf2", true},  {"/x/Song.SF2", true},
                                                {"/x/set.sfg", true},    {"/x/notes.txt", false},
                                                {"/x/a.sf2.txt", false}, {"/x.sf2/readme", false},
                                                {"sf2", false},          {"", false}};
  for (const auto& [name, sound] : names) EXPECT_EQ(IsSoundFontFileName(name), sound) << name;
  EXPECT_EQ(BareFileName("/usr/share/sounds/sf2/TimGM6mb.sf2"), "TimGM6mb.sf2");
  EXPECT_EQ(BareFileName("plain.sfg"), "plain.sfg");
}

}  // namespace
}  // namespace tavik
