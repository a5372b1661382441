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

namespace tavik {
namespace {

QString U(const char* s) { return Tr(s); }

void DialogFrame(QDialog& d, int w, int h) {
  d.setWindowTitle(U(kTextDeviceDialogCaption));
  d.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  d.setModal(true);
  d.setFont(DialogFont());
  d.setFixedSize(w, h);
}

QPushButton* Button(QDialog& d, const char* name, const char* text, int x, int y) {
  auto* b = new QPushButton(U(text), &d);
  b->setObjectName(name);
  b->setGeometry(x, y, 75, 25);
  return b;
}

}  // namespace

TfrInput::TfrInput(QWidget* parent) : QDialog(parent) {
  setObjectName("frInput");
  DialogFrame(*this, 351, 166);
  list_ = new QListWidget(this);
  list_->setObjectName("ListBox1");
  list_->setGeometry(16, 8, 321, 121);
  auto* ok = Button(*this, "Button1", "확인", 182, 135);
  auto* cancel = Button(*this, "Button2", "취소", 262, 135);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  setTabOrder(list_, ok);
  setTabOrder(ok, cancel);
}

void TfrInput::Prepare(const std::vector<std::string>& names, int portDevice1) {
  list_->clear();
  for (const std::string& n : names) list_->addItem(QString::fromStdString(n));
  list_->setCurrentRow(ListRowForDevice(portDevice1, static_cast<int>(names.size())));
  list_->setFocus();
}

int TfrInput::SelectedDevice() const {
  return list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
}

TfrInput2::TfrInput2(QWidget* parent, std::function<void(const QString&)> warn)
    : QDialog(parent), warn_(std::move(warn)) {
  setObjectName("frInput2");
  DialogFrame(*this, 333, 120);
  auto* bevel = new QFrame(this);
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::StyledPanel);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(8, 8, 317, 73);
  const char* captions[2] = {"미디 장치 1 :", "미디 장치 2 :"};
  for (int p = 0; p < 2; ++p) {
    const int y = 18 + p * 30;
    combo_[p] = new QComboBox(this);
    combo_[p]->setObjectName(p == 0 ? "ComboBox1" : "ComboBox2");
    combo_[p]->setEditable(false);
    combo_[p]->setGeometry(104, y, 205, 21);
    auto* label = new QLabel(U(captions[p]), this);
    label->setObjectName(p == 0 ? "Label1" : "Label2");
    label->setGeometry(24, y + 4, 78, 14);
    label->setBuddy(combo_[p]);
  }
  auto* ok = Button(*this, "Button1", "확인", 170, 89);
  auto* cancel = Button(*this, "Button2", "취소", 250, 89);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TfrInput2::Button1Click);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(combo_[0], combo_[1]);
  setTabOrder(combo_[1], ok);
  setTabOrder(ok, cancel);
}

void TfrInput2::Prepare(const std::vector<std::string>& names, int portDevice1, int portDevice2) {
  const int count = static_cast<int>(names.size());
  const int devices[2] = {portDevice1, portDevice2};
  for (int p = 0; p < 2; ++p) {
    combo_[p]->clear();
    for (const std::string& n : ComboItems(names)) combo_[p]->addItem(Tr(n));
    combo_[p]->setCurrentIndex(ComboRowForDevice(devices[p], count));
  }
  combo_[0]->setFocus();
}

int TfrInput2::SelectedDevice(int port) const {
  return DeviceForComboRow(combo_[port == 0 ? 0 : 1]->currentIndex());
}

void TfrInput2::Button1Click() {
  if (IsDuplicateChoice(combo_[0]->currentIndex(), combo_[1]->currentIndex())) {
    const QString text = U(kTextDuplicateDevice);
    if (warn_)
      warn_(text);
    else
      QMessageBox::warning(this, "Tavik", text);
    return;
  }
  accept();
}

bool RunDeviceDialog(TfrInput& one, TfrInput2& two, InputPorts& ports, Engine& engine,
                     const std::function<void(const std::string&)>& warn) {
  ports.EnumerateInputDevices();
  int d1 = -1, d2 = -1;
  if (ports.TwoPortMode) {
    two.Prepare(ports.DeviceNames, ports.PortDevice1, ports.PortDevice2);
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
