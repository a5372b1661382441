// The interface language. The windows' texts are Korean and serve as the source strings of Qt's
// translation system; users whose locale is not Korean get the English translation, with or
// without windows. The choice is made here, without Qt, so it can be tested;
// src/app/gui/translations.h loads the translation it names for both.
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

// The interface language's texts for messages printed without windows (the run with --no-gui).
// The windows' build reads them from the same translation file the windows use
// (src/app/gui/message_catalog.h); without one (the Korean interface, a build without Qt) the
// Korean source texts stay.
class MessageCatalog {
 public:
  virtual ~MessageCatalog() = default;
  // The translation of a source text of kMessageContext; empty when there is none.
  virtual std::string Find(const std::string& source) const = 0;
};

// A message in the interface language: the constant it starts with (SplitTranslatableMessage)
// translated, what it carries after it kept. Without a catalog, or for a text it lacks, the
// text as it is.
std::string LocalizeMessage(const std::string& text, const MessageCatalog* catalog);

// Whether UTF-8 text holds a Hangul syllable or jamo (what an English interface must not show).
bool ContainsHangul(const std::string& utf8);

}  // namespace tavik
