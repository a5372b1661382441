// TfrLoading: the progress window of loading every preset at once (loading strategy 2), with
// "중지" to stop; always on top of the main window.
#pragma once

#include <QDialog>

#include "soundfont/loading.h"

class QProgressBar;
class QPushButton;

namespace tavik {

class SoundFonts;

class TfrLoading : public QDialog {
  Q_OBJECT
 public:
  explicit TfrLoading(QWidget* owner);
  // Shows the window over owner and runs LoadAllPresets for count presets, pumping events, until
  // it ends or the user stops it. With owner hidden no window is shown: the loading runs alone,
  // pumping every event but the user's (a stop signal must reach the main window).
  static LoadAllResult Run(QWidget* owner, SoundFonts& fonts, int count);

  // The window's caption at rest and while it loads.
  static constexpr const char* kRestCaption = "Tavik";
  static constexpr const char* kLoadingCaption = "악기를 읽는 중입니다. 잠시만 기다려 주십시오.";

 protected:
  void showEvent(QShowEvent* ev) override;
  void closeEvent(QCloseEvent* ev) override;

 private:
  class Progress;
  // Loads every preset behind the shown window; posted to itself once the window is shown.
  void WmModalStart();
  void Button1Click();
  void reject() override;  // Escape and the close box stop the walk like "중지"

  SoundFonts* fonts_ = nullptr;
  LoadAllResult result_;
  QProgressBar* ProgressBar1;
  QPushButton* Button1;
  bool started_ = false;  // one walk per showing
  bool walking_ = false;
  bool abort_ = false;
};

}  // namespace tavik
