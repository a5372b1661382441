// The MIDI input device dialogs: TfrInput chooses the device of the one port, TfrInput2 those of
// the two ports ("사용안함" for none). RunDeviceDialog is the main window's btDeviceClick.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;

namespace tavik {

struct Engine;
class InputPorts;

class TfrInput : public QDialog {
  Q_OBJECT
 public:
  explicit TfrInput(QWidget* parent = nullptr);
  // FormShow: the list receives the device names and selects the port's device.
  void Prepare(const std::vector<std::string>& deviceNames, int portDevice1);
  // The chosen device; -1 when nothing is selected.
  int SelectedDevice() const;

 private:
  QListWidget* list_;
};

class TfrInput2 : public QDialog {
  Q_OBJECT
 public:
  // warn shows a warning message; empty: a message box captioned "Tavik".
  explicit TfrInput2(QWidget* parent = nullptr, std::function<void(const QString&)> warn = nullptr);
  // FormShow: both lists receive "사용안함" and the device names and select device + 1.
  void Prepare(const std::vector<std::string>& deviceNames, int portDevice1, int portDevice2);
  int SelectedDevice(int port) const;
  // OK: the same real device twice is refused with a warning and the dialog stays open.
  void Button1Click();

 private:
  QComboBox* combo_[2];
  std::function<void(const QString&)> warn_;
};

// btDeviceClick: lists the devices again (a keyboard plugged in since start-up can be chosen),
// runs the dialog of the current mode and, on OK, opens the chosen devices and sends sound off
// on every channel. Warnings of ports that could not be opened go to warn. True when a choice
// was applied (the main window then shows the new device caption).
bool RunDeviceDialog(TfrInput& one, TfrInput2& two, InputPorts& ports, Engine& engine,
                     const std::function<void(const std::string&)>& warn);

}  // namespace tavik
