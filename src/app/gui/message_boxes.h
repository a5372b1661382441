// The message boxes of the windows: warnings and errors captioned "Tavik", and the Yes/No
// question of the soundfont loading. Every box goes through `show`, which tests replace to
// answer without a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace tavik {

struct MessageBoxes {
  using ShowFn = std::function<QMessageBox::StandardButton(
      QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
      QMessageBox::StandardButtons buttons)>;
  // Default: a modal QMessageBox.
  ShowFn show;
  // Set while the program is being stopped (SIGINT, SIGTERM): warnings go to standard error
  // instead of waiting for a click. Errors and questions are still asked.
  bool unattended = false;

  void Warning(QWidget* parent, const QString& text);
  void Error(QWidget* parent, const QString& text);
  // Yes/No box captioned caption; true = Yes.
  bool AskYesNo(QWidget* parent, const QString& caption, const QString& text);

  static QMessageBox::StandardButton ShowModal(QWidget* parent, QMessageBox::Icon icon,
                                               const QString& caption, const QString& text,
                                               QMessageBox::StandardButtons buttons);
};

}  // namespace tavik
