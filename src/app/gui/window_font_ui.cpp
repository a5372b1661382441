/*
 * Passes the soundfont loading's requests on to the shared message boxes and the loading window,
 * translating the texts first. News goes to the optional callbacks and is dropped while they are
 * unset.
 */
#include "app/gui/window_font_ui.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "app/gui/translations.h"
#include "core/gui/tr.h"
#include "soundfont/gui/loading_window.h"

namespace tavik {

namespace {
constexpr const char* kQuestionCaption = "확인";
}

bool WindowFontUi::AskSaveChanges() {
  return boxes_.AskYesNo(main_, Tr(kQuestionCaption), Tr(kAskSaveGroup));
}

void WindowFontUi::Warning(const std::string& text) {
  boxes_.Warning(main_, TranslateMessage(text));
}

void WindowFontUi::Error(const std::string& text) { boxes_.Error(main_, TranslateMessage(text)); }

void WindowFontUi::FontsLoaded() {
  if (fontsLoaded) fontsLoaded();
}

void WindowFontUi::SinglePlayChanged(bool on) {
  if (singlePlayChanged) singlePlayChanged(on);
}

bool WindowFontUi::KeepLoading() {
  // User input is held back, not discarded; the true result means this call never ends the load
  // itself.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return true;
}

LoadAllResult WindowFontUi::RunLoading(SoundFonts& fonts, int count) {
  return TfrLoading::Run(main_, fonts, count);
}

}  // namespace tavik
