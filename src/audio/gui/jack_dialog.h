// TfrAsio: the JACK dialog. Lists the JACK clients Tavik's outputs can play into, reconnects the
// outputs at once when one is chosen, restarts the JACK output ("재설정"), shows the output
// latency and starts the JACK control application when one is installed.
#pragma once

#include <QDialog>
#include <functional>

#include "audio/jack_dialog_model.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tavik {

class TfrAsio : public QDialog {
  Q_OBJECT
 public:
  // The model's references must outlive the dialog.
  TfrAsio(QWidget* parent, AudioOutputDevice& device, TIni_KVS& kvs, Synth& synth,
          SynthHandle stream, int rate);

  JackDialogModel& model() { return model_; }
  // The dialog's warning box; tests replace it.
  std::function<void(const QString& text)> showWarning;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();
  void ShowAsioLatency();
  void ComboBox1Change(int index);
  void Button1Click();
  void Button2Click();

  JackDialogModel model_;
  QComboBox* ComboBox1;
  QLabel* Label3;
  QPushButton* Button1;
  QString controlApp_;
};

}  // namespace tavik
