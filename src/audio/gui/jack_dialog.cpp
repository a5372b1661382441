#include "audio/gui/jack_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstdlib>

#include "core/gui/dialog_font.h"
#include "core/gui/tr.h"

namespace tavik {

TfrAsio::TfrAsio(QWidget* parent, AudioOutputDevice& device, TIni_KVS& kvs, Synth& synth,
                 SynthHandle stream, int rate)
    : QDialog(parent), model_(device, kvs, synth, stream, rate) {
  setObjectName("TfrAsio");
  setWindowTitle(Tr("JACK 설정"));
  setFont(DialogFont());
  showWarning = [this](const QString& text) { QMessageBox::warning(this, Tr("Tavik"), text); };

  auto* label1 = new QLabel(Tr("JACK 장치 선택:"), this);
  label1->setObjectName("Label1");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  label1->setBuddy(ComboBox1);

  auto* panel1 = new QFrame(this);
  panel1->setObjectName("Panel1");
  panel1->setFrameShape(QFrame::StyledPanel);
  auto* label2 = new QLabel(QStringLiteral("Latency : "), panel1);
  label2->setObjectName("Label2");
  Label3 = new QLabel(panel1);
  Label3->setObjectName("Label3");
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* panelRow = new QHBoxLayout(panel1);
  panelRow->addWidget(label2);
  panelRow->addWidget(Label3, 1);

  Button1 = new QPushButton(Tr("JACK 제어판"), this);
  Button1->setObjectName("Button1");
  // Room around the caption whatever the style's padding and the screen's scale.
  Button1->setMinimumWidth(Button1->fontMetrics().horizontalAdvance(Button1->text()) + 24);
  auto* button2 = new QPushButton(Tr("재설정"), this);
  button2->setObjectName("Button2");
  auto* button3 = new QPushButton(Tr("닫기"), this);
  button3->setObjectName("Button3");
  button3->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(button2);
  buttons->addStretch(1);
  buttons->addWidget(button3);
  auto* column = new QVBoxLayout(this);
  column->addWidget(label1);
  column->addWidget(ComboBox1);
  column->addWidget(panel1);
  column->addLayout(buttons);

  // The control application is looked for once; without one the button says why it is off.
  const char* path = std::getenv("PATH");
  controlApp_ = QString::fromStdString(FindJackControlApp(path ? path : ""));
  Button1->setEnabled(!controlApp_.isEmpty());
  if (controlApp_.isEmpty()) Button1->setToolTip(Tr(kHintNoJackControl));

  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrAsio::ComboBox1Change);
  connect(Button1, &QPushButton::clicked, this, &TfrAsio::Button1Click);
  connect(button2, &QPushButton::clicked, this, &TfrAsio::Button2Click);
  connect(button3, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrAsio::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrAsio::FormShow() {
  // The graph changes while Tavik runs: the list is read each time the dialog opens.
  const QSignalBlocker quiet(ComboBox1);
  ComboBox1->clear();
  for (const std::string& name : model_.Refresh()) ComboBox1->addItem(QString::fromStdString(name));
  ComboBox1->setCurrentIndex(model_.SelectedIndex());
  ShowAsioLatency();
}

void TfrAsio::ShowAsioLatency() { Label3->setText(QString::fromStdString(model_.LatencyText())); }

void TfrAsio::ComboBox1Change(int index) {
  const bool connected = model_.Choose(index);
  ShowAsioLatency();
  // The choice is kept (the client may come back at the next start), but the user must know
  // the outputs do not play there now.
  if (!connected && showWarning) showWarning(TrMessage(model_.ChooseFailedText(index)));
}

void TfrAsio::Button1Click() {
  if (!controlApp_.isEmpty()) QProcess::startDetached(controlApp_, {});
  ShowAsioLatency();
}

void TfrAsio::Button2Click() {
  model_.Reset();
  ShowAsioLatency();
}

}  // namespace tavik
