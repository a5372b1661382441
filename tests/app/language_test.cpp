/*
 * Table-driven checks of how the interface language is chosen and how messages are put into it,
 * with no window or translation file needed. The setting, or failing that the locale, gives a
 * UiLanguage, and that names the translation files to load. A message is split into a listed
 * constant and the rest it carries, such as a path, and the constant is looked up in a
 * MessageCatalog, played here by TwoTexts. The Hangul check works on UTF-8 bytes and also verifies
 * the list of constants.
 */
#include "app/language.h"

#include <gtest/gtest.h>

#include <set>

namespace tavik {
namespace {

TEST(Language, SettingDecidesElseTheLocale) {
  struct Case {
    const char* setting;
    const char* locale;
    UiLanguage expected;
  };
  const UiLanguage ko = UiLanguage::Korean, en = UiLanguage::English;
  // The setting is matched without regard to case or surrounding blanks, and may carry a region,
  // as in "KO_kr". An unknown setting such as "fr" falls back to the locale instead of to English.
  const Case cases[] = {
      {"", "ko_KR.UTF-8", ko}, {"", "ko", ko},        {"", "ko-KR", ko},   {"", "en_US", en},
      {"", "de_DE", en},       {"", "C", en},         {"", "POSIX", en},   {"", "", en},
      {"", "kok_IN", en},  // Konkani is not Korean
      {"en", "ko_KR", en},     {" EN ", "ko_KR", en}, {"ko", "en_GB", ko}, {"KO_kr", "C", ko},
      {"fr", "ko_KR", ko},     {"fr", "en_US", en},   {"korean", "C", en},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseLanguage(c.setting, c.locale), c.expected)
        << "setting '" << c.setting << "', locale '" << c.locale << "'";
  // The source texts are Korean, so Korean needs only Qt's own translation and English only
  // Tavik's; an empty name means no file.
  EXPECT_EQ(TranslationFilesFor(en).ours, "tavik_en.qm");
  EXPECT_EQ(TranslationFilesFor(en).qt, "");
  EXPECT_EQ(TranslationFilesFor(ko).ours, "");
  EXPECT_EQ(TranslationFilesFor(ko).qt, "qtbase_ko");
}

TEST(Language, MessagesSplitIntoTheirConstantAndWhatTheyCarry) {
  const std::string font = "사운드폰트 파일을 찾을 수 없습니다.\n";
  struct Case {
    std::string text, constant, rest;
  };
  // A constant may or may not include its line break: the font message keeps it, while the audio
  // one leaves it at the start of the rest. Both parts joined always give the text back.
  const Case cases[] = {
      {font + "/home/u/piano.sf2", font, "/home/u/piano.sf2"},
      {"사운드폰트그룹 파일을 찾을 수 없습니다.\nx.sfg",
       "사운드폰트그룹 파일을 찾을 수 없습니다.\n", "x.sfg"},
      {"오디오 출력 장치를 열 수 없습니다. 소리 없이 계속합니다.\nhw:0 busy",
       "오디오 출력 장치를 열 수 없습니다. 소리 없이 계속합니다.", "\nhw:0 busy"},
      {"모노", "모노", ""},
      {"tavik: something else", "", "tavik: something else"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const auto [constant, rest] = SplitTranslatableMessage(c.text);
    EXPECT_EQ(constant, c.constant) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  // Every constant is Korean text, and none is listed twice.
  std::set<std::string> seen;
  for (const char* t : TranslatableMessages()) {
    EXPECT_TRUE(ContainsHangul(t)) << t;
    EXPECT_TRUE(seen.insert(t).second) << t;
  }
}

// A catalog of two texts, as a translation file would give them.
class TwoTexts : public MessageCatalog {
 public:
  std::string Find(const std::string& source) const override {
    // Find compares the whole string, so it matches only when asked for the constant alone, line
    // break included and path removed.
    if (source == "사운드폰트 파일을 찾을 수 없습니다.\n")
      return "The soundfont file cannot be found:\n";
    if (source == "가상미디장치가 설치되지 않았습니다.") return "No MIDI device is installed.";
    return {};
  }
};

TEST(Language, MessagesWithoutWindowsAreLocalizedLikeTheWindowsOnes) {
  const TwoTexts catalog;
  struct Case {
    std::string text;
    const MessageCatalog* catalog;
    std::string expected;
  };
  const Case cases[] = {
      {"사운드폰트 파일을 찾을 수 없습니다.\n/x/피아노.sf2", &catalog,
       "The soundfont file cannot be found:\n/x/피아노.sf2"},
      {"가상미디장치가 설치되지 않았습니다.", &catalog, "No MIDI device is installed."},
      {"모노", &catalog, "모노"},  // a constant the catalog lacks stays
      {"Unable to write to /x.ini", &catalog, "Unable to write to /x.ini"},
      // Without a catalog (the Korean interface, a build without Qt): the source text.
      {"가상미디장치가 설치되지 않았습니다.", nullptr, "가상미디장치가 설치되지 않았습니다."},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalizeMessage(c.text, c.catalog), c.expected) << c.text;
}

TEST(Language, HangulIsFoundInAnyForm) {
  struct Case {
    std::string text;
    bool hangul;
  };
  const Case cases[] = {
      {"확인", true},
      {"Reverb 리버브", true},
      {"\xE3\x84\xB1", true},  // compatibility jamo U+3131
      {"\xE1\x84\x80", true},  // jamo U+1100
      {"\xEF\xBE\xA1", true},  // halfwidth U+FFA1
      {"Chorus", false},
      {"日本語 中文 Ünïcödé", false},
      {"", false},
      {"\xEA\xB0", false},      // cut short
      {"\xFF\xFE\xEA", false},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsHangul(c.text), c.hangul) << c.text;
}

}  // namespace
}  // namespace tavik
