// TfrLoading: the progress window of loading every preset at once (loading strategy 2), with
// "중지" to stop; always on top of the main window.
#pragma once

#include <QDialog>

namespace tavik {

class SoundFonts;

class TfrLoading : public QDialog {
  Q_OBJECT
 public:
  explicit TfrLoading(QWidget* owner);
  // Shows the window over owner and runs LoadAllPresets for count presets, pumping events, until
  // it ends or the user stops it. With owner hidden no window is shown and the loading runs alone.
  static void Run(QWidget* owner, SoundFonts& fonts, int count);
};

}  // namespace tavik
