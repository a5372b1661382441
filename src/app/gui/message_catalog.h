// The translation of the messages for the run without windows, read with Qt's translator (which
// needs no display and no application object) from the file the windows load. This header is
// free of Qt so the program's entry can use it.
#pragma once

#include <memory>
#include <string>

#include "app/language.h"

namespace tavik {

// The catalog the Language setting ("" = the locale, "ko", "en") and the locale choose, as
// InstallTranslations chooses for the windows; nullptr for the Korean interface, and when the
// file cannot be loaded (said on standard error, naming it).
std::unique_ptr<MessageCatalog> LoadMessageCatalog(const std::string& languageSetting);

}  // namespace tavik
