/*
 * Builds the message boxes and turns the button that ended each into an answer for the caller.
 * Warnings, errors and questions use the replaceable function when one is set and otherwise run a
 * modal box, so the caller is held until it is answered. Two paths return without waiting: a
 * warning while unattended, which becomes a line on standard error, and a notice, whose box is
 * only shown.
 */
#include "app/gui/message_boxes.h"

#include <QPushButton>
#include <cstdio>

#include "app/startup.h"
#include "core/gui/tr.h"

namespace tavik {

QMessageBox::StandardButton MessageBoxes::ShowModal(QWidget* parent, QMessageBox::Icon icon,
                                                    const QString& caption, const QString& text,
                                                    QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBoxes::Warning(QWidget* parent, const QString& text) {
  // simplified() folds line breaks and runs of blanks into single spaces, so a multi-line warning
  // stays one line on standard error.
  if (unattended) {
    std::fprintf(stderr, "tavik: %s\n", text.simplified().toLocal8Bit().constData());
    return;
  }
  (show ? show : ShowModal)(parent, QMessageBox::Warning, QString::fromUtf8(kApplicationTitle),
                            text, QMessageBox::Ok);
}

void MessageBoxes::Error(QWidget* parent, const QString& text) {
  (show ? show : ShowModal)(parent, QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                            text, QMessageBox::Ok);
}

bool MessageBoxes::AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  return (show ? show : ShowModal)(parent, QMessageBox::Question, caption, text,
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

SaveFailedAnswer MessageBoxes::AskSaveFailed(QWidget* parent, const QString& text) {
  const QString caption = QString::fromUtf8(kApplicationTitle);
  const QString full = text + QStringLiteral("\n\n") + Tr(kAskSaveFailed);
  const auto buttons = QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel;
  QMessageBox::StandardButton answer;
  if (show) {
    answer = show(parent, QMessageBox::Critical, caption, full, buttons);
  } else {
    QMessageBox box(QMessageBox::Critical, caption, full, buttons, parent);
    // The name lets other code find this box among the parent's children while exec() is still
    // running here.
    box.setObjectName(kSaveFailedBoxName);
    box.button(QMessageBox::Retry)->setText(Tr(kButtonTryAgain));
    box.button(QMessageBox::Discard)->setText(Tr(kButtonQuitWithoutSaving));
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    answer = static_cast<QMessageBox::StandardButton>(box.exec());
  }
  switch (answer) {
    case QMessageBox::Retry:
      return SaveFailedAnswer::TryAgain;
    case QMessageBox::Discard:
      return SaveFailedAnswer::QuitWithoutSaving;
    // Cancel, Escape and any other result count as dismissed, so only an explicit Discard gives up
    // the settings.
    default:
      return SaveFailedAnswer::Dismissed;
  }
}

void MessageBoxes::Notice(QWidget* parent, const QString& text) {
  const QString caption = QString::fromUtf8(kApplicationTitle);
  if (notice) {
    notice(parent, caption, text);
    return;
  }
  // The box must be on the heap: show() returns at once, and a local box would vanish with this
  // function.
  auto* box = new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

}  // namespace tavik
