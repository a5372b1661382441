// The interface language for the windows: Qt's translation system, with the Korean texts as
// the source strings (src/app/language.h chooses; translations/tavik_en.ts holds the English).
#pragma once

#include <QString>
#include <string>
#include <vector>

class QCoreApplication;

namespace tavik {

// Installs the translations for the Language setting ("" = the system's locale, "ko", "en"):
// ours (tavik_en.qm from the shipped files) for English, Qt's own (qtbase_ko) for Korean
// standard buttons. Replaces what an earlier call installed. A missing file leaves the Korean
// texts and says so on standard error, naming the file.
void InstallTranslations(QCoreApplication& app, const std::string& languageSetting);

// A message from outside the windows (a start-up, MIDI port or soundfont warning, which starts
// with one of the Korean constants of TranslatableMessages and may carry a file name or a
// device's detail after it), translated for a message box.
QString TranslateMessage(const std::string& text);

// The sources of those messages as this file lists them for the extraction (they must equal
// TranslatableMessages()).
std::vector<std::string> TranslatedMessageSources();

}  // namespace tavik
