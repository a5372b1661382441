// The interface language. The windows' texts are Korean and serve as the source strings of Qt's
// translation system; users whose locale is not Korean get the English translation. The choice
// is made here, without Qt, so it can be tested; src/app/gui/translations.h installs it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tavik {

enum class UiLanguage { Korean, English };

// languageSetting is the Language setting of [KVS]: "ko" or "en" decide (case and surrounding
// blanks do not matter, "ko_KR" counts as "ko"); empty or anything else leaves it to the
// locale. localeName is the system's locale ("ko_KR", "ko_KR.UTF-8", "en_GB", "C", ...): Korean
// only for a Korean locale, English for every other one.
UiLanguage ChooseLanguage(const std::string& languageSetting, const std::string& localeName);

// The translation files a language needs: ours (a file Tavik ships, found by FindDataFile) and
// Qt's own for its standard buttons and dialogs (a base name in Qt's translations folder).
// Empty = none.
struct TranslationFiles {
  std::string ours;
  std::string qt;
};
TranslationFiles TranslationFilesFor(UiLanguage language);

// Messages from outside the windows (warnings of the start-up, the MIDI ports, the soundfont
// loading) are translated where a window shows them, in this context, with the Korean constant
// as the source text.
inline constexpr const char* kMessageContext = "Tavik";

// Every such constant, for the translation file and its test.
const std::vector<const char*>& TranslatableMessages();

// Splits a message into the translatable constant it starts with and the rest it carries (a
// file name, a device's detail): {constant, rest}; {"", text} when it starts with none. The
// longest matching constant wins.
std::pair<std::string, std::string> SplitTranslatableMessage(const std::string& text);

// Whether UTF-8 text holds a Hangul syllable or jamo (what an English interface must not show).
bool ContainsHangul(const std::string& utf8);

}  // namespace tavik
