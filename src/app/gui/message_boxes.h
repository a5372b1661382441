// The message boxes of the windows: warnings and errors captioned "Tavik", the Yes/No question
// of the soundfont loading, and the failed save's question at exit. Every box that waits goes
// through `show`, which tests replace to answer without a modal loop; a box that does not wait
// goes through `notice`.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

#include "app/shutdown.h"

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
  // The failed save's question at the user's own exit (kAskSaveFailed after text): "다시 시도"
  // (Retry), "저장하지 않고 종료" (Discard), or Cancel / Escape, which keeps the run going.
  SaveFailedAnswer AskSaveFailed(QWidget* parent, const QString& text);
  // The box of the failed save's question, as the stop signal finds it to answer it.
  static constexpr const char* kSaveFailedBoxName = "saveFailedBox";

  // An error box that does not wait for its answer (the program ends meanwhile); default: a
  // non-modal box that deletes itself.
  using NoticeFn =
      std::function<void(QWidget* parent, const QString& caption, const QString& text)>;
  NoticeFn notice;
  void Notice(QWidget* parent, const QString& text);

  static QMessageBox::StandardButton ShowModal(QWidget* parent, QMessageBox::Icon icon,
                                               const QString& caption, const QString& text,
                                               QMessageBox::StandardButtons buttons);
};

}  // namespace tavik
