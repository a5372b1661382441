// What the soundfont loading asks of the windows: its message boxes, the load-all progress
// window, and news for the other windows (the group editor hooks fontsLoaded and
// singlePlayChanged).
#pragma once

#include <functional>

#include "app/gui/message_boxes.h"
#include "soundfont/fonts.h"

class QWidget;

namespace tavik {

class WindowFontUi : public FontUi {
 public:
  // boxes must outlive this object; mainWindow owns the boxes and the loading window.
  WindowFontUi(MessageBoxes& boxes, QWidget* mainWindow) : boxes_(boxes), main_(mainWindow) {}

  bool AskSaveChanges() override;  // "변경된 내용을 저장 하시겠습니까?", captioned "확인"
  void Warning(const std::string& text) override;
  void Error(const std::string& text) override;
  void FontsLoaded() override;
  void SinglePlayChanged(bool on) override;
  // TfrLoading over the main window.
  LoadAllResult RunLoading(SoundFonts& fonts, int count) override;
  // Every event but the user's runs (no window takes input during the load, as under the
  // loading window); a stop signal reaches the main window, whose close stops the load.
  bool KeepLoading() override;

  std::function<void()> fontsLoaded;
  std::function<void(bool on)> singlePlayChanged;

 private:
  MessageBoxes& boxes_;
  QWidget* main_;
};

}  // namespace tavik
