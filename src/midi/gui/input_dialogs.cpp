/*
 * Lets the user choose the MIDI input device of one port or of both. The constructors fill the
 * widgets from the forms; Prepare loads the current device names before each run, and
 * SelectedDevice reads the choice back as a device number, -1 for none. RunDeviceDialog joins
 * these steps: it refreshes the ports' device list, runs the dialog that fits the mode and passes
 * the result to ApplyDeviceChoice.
 */
#include "midi/gui/input_dialogs.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "core/gui/dialog_font.h"
#include "core/gui/tr.h"
#include "midi/device_choice.h"
#include "midi/input_ports.h"
#include "ui_input2_dialog.h"
#include "ui_input_dialog.h"

namespace tavik {
namespace {

QString U(const char* s) { return Tr(s); }

void DialogFrame(QDialog& d) {
  d.setWindowTitle(U(kTextDeviceDialogCaption));
  d.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  d.setModal(true);
  d.setFont(DialogFont());
}

}  // namespace

TfrInput::TfrInput(QWidget* parent) : QDialog(parent) {
  setObjectName("frInput");
  DialogFrame(*this);
  // Places, sizes, names and the tab order come from the form (input_dialog.ui).
  Ui::TfrInput ui;
  ui.setupUi(this);
  // Must follow setupUi, which gives the dialog the form's size; that size is then locked.
  setFixedSize(size());
  list_ = ui.ListBox1;
  ui.Button1->setText(U("확인"));
  ui.Button2->setText(U("취소"));
  connect(ui.Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui.Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TfrInput::Prepare(const std::vector<std::string>& names, int portDevice1) {
  list_->clear();
  for (const std::string& n : names) list_->addItem(QString::fromStdString(n));
  list_->setCurrentRow(ListRowForDevice(portDevice1, static_cast<int>(names.size())));
  list_->setFocus();
}

int TfrInput::SelectedDevice() const {
  // In a QListWidget the current item and the selected item are separate things, so a current row
  // that isn't selected counts as no choice. An empty list has no current item and also gives -1.
  return list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
}

TfrInput2::TfrInput2(QWidget* parent, std::function<void(const QString&)> warn)
    : QDialog(parent), warn_(std::move(warn)) {
  setObjectName("frInput2");
  DialogFrame(*this);
  // Places, sizes, names, the captions' buddies and the tab order come from the form
  // (input2_dialog.ui).
  Ui::TfrInput2 ui;
  ui.setupUi(this);
  setFixedSize(size());
  combo_[0] = ui.ComboBox1;
  combo_[1] = ui.ComboBox2;
  ui.Label1->setText(U("미디 장치 1 :"));
  ui.Label2->setText(U("미디 장치 2 :"));
  ui.Button1->setText(U("확인"));
  ui.Button2->setText(U("취소"));
  connect(ui.Button1, &QPushButton::clicked, this, &TfrInput2::Button1Click);
  connect(ui.Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrInput2::Prepare(const std::vector<std::string>& names, int portDevice1, int portDevice2) {
  const int count = static_cast<int>(names.size());
  const int devices[2] = {portDevice1, portDevice2};
  for (int p = 0; p < 2; ++p) {
    combo_[p]->clear();
    for (const std::string& n : ComboItems(names)) combo_[p]->addItem(Tr(n));
    // Must come after the items are added: clear() leaves the box without a current row.
    combo_[p]->setCurrentIndex(ComboRowForDevice(devices[p], count));
  }
  combo_[0]->setFocus();
}

int TfrInput2::SelectedDevice(int port) const {
  return DeviceForComboRow(combo_[port == 0 ? 0 : 1]->currentIndex());
}

void TfrInput2::Button1Click() {
  // Compares combo rows, which is enough because both boxes were filled from the same names in the
  // same order.
  if (IsDuplicateChoice(combo_[0]->currentIndex(), combo_[1]->currentIndex())) {
    const QString text = U(kTextDuplicateDevice);
    if (warn_)
      warn_(text);
    else
      QMessageBox::warning(this, "Tavik", text);
    // Returning without accept() keeps exec() running, so the user can correct the choice.
    return;
  }
  accept();
}

bool RunDeviceDialog(TfrInput& one, TfrInput2& two, InputPorts& ports, Engine& engine,
                     const std::function<void(const std::string&)>& warn) {
  // Refreshed before Prepare, because the numbers the dialogs return are indexes into this
  // DeviceNames list.
  ports.EnumerateInputDevices();
  // In one-port mode d2 stays -1, so no device is chosen for the second port.
  int d1 = -1, d2 = -1;
  if (ports.TwoPortMode) {
    two.Prepare(ports.DeviceNames, ports.PortDevice1, ports.PortDevice2);
    // Cancelling returns before ApplyDeviceChoice, so the chosen device numbers stay as they were.
    if (two.exec() != QDialog::Accepted) return false;
    d1 = two.SelectedDevice(0);
    d2 = two.SelectedDevice(1);
  } else {
    one.Prepare(ports.DeviceNames, ports.PortDevice1);
    if (one.exec() != QDialog::Accepted) return false;
    d1 = one.SelectedDevice();
  }
  for (const std::string& w : ApplyDeviceChoice(ports, engine, d1, d2))
    if (warn) warn(w);
  return true;
}

}  // namespace tavik
