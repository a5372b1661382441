/*
 * Chooses the interface language, names the translation files for it and translates messages that
 * begin with a known Korean constant. A message is split into the constant, which is the lookup
 * key, and its remainder, such as a file name, which is carried over unchanged. The list of
 * constants is built once and shared by every split.
 */
#include "app/language.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/effects.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "audio/audio_startup.h"
#include "core/backend/jack_client.h"
#include "midi/input_ports.h"
#include "soundfont/fonts.h"

namespace tavik {

namespace {

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// "ko", "ko_KR", "ko-KR", "ko_KR.UTF-8", "ko@x": the language part is "ko".
bool IsLanguage(const std::string& name, const char* language) {
  const std::string n = Lower(Trim(name));
  const std::string l = language;
  // A matching prefix is not enough: "kok" starts with "ko", but its next character is no
  // separator, so it is refused.
  if (n.compare(0, l.size(), l) != 0) return false;
  return n.size() == l.size() || n[l.size()] == '_' || n[l.size()] == '-' || n[l.size()] == '.' ||
         n[l.size()] == '@';
}

}  // namespace

UiLanguage ChooseLanguage(const std::string& languageSetting, const std::string& localeName) {
  // A recognised setting beats the locale. Anything else, including an empty setting, leaves the
  // choice to the locale, where all but Korean gives English: "" with "fr_FR" is English.
  if (IsLanguage(languageSetting, "ko")) return UiLanguage::Korean;
  if (IsLanguage(languageSetting, "en")) return UiLanguage::English;
  return IsLanguage(localeName, "ko") ? UiLanguage::Korean : UiLanguage::English;
}

TranslationFiles TranslationFilesFor(UiLanguage language) {
  // The Korean texts are the interface's own; Qt's standard buttons need Qt's Korean file.
  if (language == UiLanguage::Korean) return {"", "qtbase_ko"};
  return {"tavik_en.qm", ""};
}

const std::vector<const char*>& TranslatableMessages() {
  static const std::vector<const char*> texts = [] {
    std::vector<const char*> all = {
        kTextNoMidiDevice,
        kTextNoMidiSystem,
        kTextDeviceOpenFailed,
        kWarnLowLatencyInit,
        kWarnLowLatencyStart,
        kWarnStreamCreate,
        kWarnNoOutputDevice,
        kAskSaveGroup,
        kWarnGroupNotFound,
        kWarnFontNotFound,
        kWarnFontNotLoaded,
        kWarnFontNoMemory,
        DelayTypeNames[0],
        DelayTypeNames[1],
        DelayTypeNames[2],
        DelayTypeNames[3],
        "확인",
        kTextSettingsReadOnly,
        kWarnOutputLost,
        JackClient::kWarnServerLost,
    };
    // Two of the constants say the same; a text is listed once.
    std::vector<const char*> unique;
    // Compares contents, not pointers, since equal texts may lie at different addresses; the first
    // occurrence keeps its place.
    for (const char* t : all)
      if (std::none_of(unique.begin(), unique.end(),
                       [t](const char* u) { return std::string_view(u) == t; }))
        unique.push_back(t);
    return unique;
  }();
  return texts;
}

std::pair<std::string, std::string> SplitTranslatableMessage(const std::string& text) {
  std::string best;
  for (const char* t : TranslatableMessages()) {
    const std::string c = t;
    // The longest matching constant wins, so one that is a prefix of another cannot cut the key
    // short. Without a match best stays empty and the whole text is returned as the rest.
    if (c.size() > best.size() && text.compare(0, c.size(), c) == 0) best = c;
  }
  return {best, text.substr(best.size())};
}

std::string LocalizeMessage(const std::string& text, const MessageCatalog* catalog) {
  if (catalog == nullptr) return text;
  const auto [constant, rest] = SplitTranslatableMessage(text);
  if (constant.empty()) return text;
  const std::string translated = catalog->Find(constant);
  // An empty translation means the catalog has no entry, so the whole original is kept rather than
  // the bare remainder.
  return translated.empty() ? text : translated + rest;
}

bool ContainsHangul(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length; a stray continuation byte or invalid lead counts as
    // one, so the loop always advances.
    std::size_t len = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 1;
    // A sequence cut off at the end of the string is not decoded, which keeps the reads below in
    // bounds.
    if (i + len > utf8.size()) break;
    if (len == 3) {
      // The Hangul ranges tested here all encode as three bytes. For example EA B0 80 gives 0xA000
      // + 0xC00 + 0 = 0xAC00, the first syllable.
      const char32_t cp = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      // Jamo, compatibility jamo, jamo extended A, syllables and jamo extended B, halfwidth.
      if ((cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F) ||
          (cp >= 0xA960 && cp <= 0xA97F) || (cp >= 0xAC00 && cp <= 0xD7FF) ||
          (cp >= 0xFFA0 && cp <= 0xFFDC))
        return true;
    }
    i += len;
  }
  return false;
}

}  // namespace tavik
