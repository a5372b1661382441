#include "app/gui/message_boxes.h"

#include <cstdio>

#include "app/startup.h"

namespace tavik {

QMessageBox::StandardButton MessageBoxes::ShowModal(QWidget* parent, QMessageBox::Icon icon,
                                                    const QString& caption, const QString& text,
                                                    QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBoxes::Warning(QWidget* parent, const QString& text) {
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

}  // namespace tavik
