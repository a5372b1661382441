/*
 * Binds the dialog's widgets to a ConfigForm. The constructor takes the layout from the generated
 * form, then adds texts, list items, tab order and signal connections. After that, state moves as
 * a whole: Form reads the widgets into a value, the rules in ConfigForm change it, and SetForm
 * writes it back. ShowSettings must run before applying has an effect, since it supplies the
 * settings object that btApplyClick writes to.
 */
#include "settings/gui/config_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "core/gui/dialog_font.h"
#include "core/gui/tr.h"
#include "ui_config_dialog.h"

namespace tavik {
namespace {

QString U(const char* s) { return Tr(s); }

}  // namespace

TfrConfig::TfrConfig(std::function<void()> requestRestart, QWidget* parent)
    : QDialog(parent), requestRestart_(std::move(requestRestart)) {
  setObjectName("frConfig");
  setWindowTitle(U("환경설정"));
  // CustomizeWindowHint turns off the default title bar hints, so just the buttons listed here are
  // requested; there is no maximise button, in keeping with the fixed size.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setModal(false);
  setFont(DialogFont());
  setFixedSize(393, 276);
  // Places, sizes, names and the captions' buddies come from the form (config_dialog.ui).
  Ui::TfrConfig form;
  // The local form object holds only pointers. The widgets it creates belong to this dialog
  // through Qt's parent ownership, so the members copied below stay valid after the constructor
  // returns.
  form.setupUi(this);
  cbUseASIO_ = form.cbUseASIO;
  cbUse2Port_ = form.cbUse2Port;
  cbUseFloat_ = form.cbUseFloat;
  cbUseSinc_ = form.cbUseSinc;
  cbSampleRate_ = form.cbSampleRate;
  edPoly_ = form.edPoly;
  edLatency_ = form.edLatency;
  cbPriority_ = form.cbPriority;
  edResetDelay_ = form.edResetDelay;
  edDefReverb_ = form.edDefReverb;
  edDrumMap2_ = form.edDrumMap2;
  cbLoadingType_ = form.cbLoadingType;
  QPushButton* btDefault = form.btDefault;
  QPushButton* btReRun = form.btReRun;
  QPushButton* btApply = form.btApply;
  QPushButton* btCancel = form.btCancel;

  form.Label1->setText(U("변경된 내용을 적용하려면 프로그램을 다시 시작해야 합니다."));
  form.Label1->adjustSize();
  // The palette is copied, changed in one role and set back, which leaves the label's other
  // colours as they were.
  QPalette pal = form.Label1->palette();
  pal.setColor(QPalette::WindowText, QColor(0x38, 0x5E, 0x9A));  // the stored colour 10116664
  form.Label1->setPalette(pal);

  struct Text {
    QWidget* control;
    QLabel* caption;  // none for a check box
    const char* text;
    const char* hint;
  };
  // The low-latency output is JACK on this system; the key stays "UseASIO".
  const Text texts[] = {
      {cbUseASIO_, nullptr, "JACK 사용", "JACK으로 출력하므로써 더 짧은 레이턴시를 얻어냅니다."},
      {cbUse2Port_, nullptr, "2 포트 사용", "두개의 미디 입력 장치에서 신호를 받습니다."},
      {cbUseFloat_, nullptr, "부동소숫점 샘플 사용",
       "부동소숫점을 사용해 음원을 더 부드럽게 합성합니다."},
      {cbUseSinc_, nullptr, "Sinc 인터폴레이션 사용",
       "음원합성시 Sinc 인터폴레이션을 적용하여 부드럽게 합니다."},
      {cbSampleRate_, form.lbSampleRate, "샘플레이트", "음원합성과 출력시 샘플레이트 입니다."},
      {edPoly_, form.lbPoly, "동시발음수", "한번에 동시에 출력되는 음의 수"},
      {edLatency_, form.lbLatency, "레이턴시", "JACK을 사용하지 않을때 레이턴시 입니다. "},
      {cbPriority_, form.lbPriority, "우선순위", "프로세스 우선순위 설정"},
      {edResetDelay_, form.lbResetDelay, "자동리셋 간격",
       "간격동안 미디신호를 받지않으면 자동 리셋합니다."},
      {edDefReverb_, form.lbDefReverb, "리버브 기본값",
       "채널에 리버브값이 지정되지 않은 경우 초기값입니다."},
      {edDrumMap2_, form.lbDrumMap2, "드럼맵2 채널",
       "드럼맵2로 초기화할 채널입니다. 나머지는 모두 드럼맵1이 됩니다."},
      {cbLoadingType_, form.lbLoadingType, "샘플 로딩방식",
       "PC 사양에 따라 적당한 로딩방식을 선택하십시오."},
  };
  // A null caption is what marks a row as a check box, and the static_cast relies on it: a row for
  // another kind of control must have a caption label.
  for (const Text& t : texts) {
    t.control->setToolTip(U(t.hint));
    if (t.caption == nullptr) {
      static_cast<QCheckBox*>(t.control)->setText(U(t.text));
    } else {
      t.caption->setText(U(t.text));
      t.caption->setToolTip(U(t.hint));
    }
  }
  form.lbLatencyUnit->setText(U("ms"));
  form.lbResetDelayUnit->setText(U("초"));
  // The width needed depends on the translated text, so the label is resized after the text is
  // set.
  form.lbLatencyUnit->adjustSize();
  form.lbResetDelayUnit->adjustSize();
  // Items are added in array order, so a list's current index is the same number as the index in
  // ConfigForm. Sorting or inserting items here would shift the stored values.
  for (int r : kConfigSampleRates) cbSampleRate_->addItem(QString::number(r));
  for (const char* item : kConfigPriorityItems) cbPriority_->addItem(U(item));
  for (const char* item : kConfigLoadingItems) cbLoadingType_->addItem(U(item));
  btDefault->setText(U("기본값"));
  btReRun->setText(U("재실행"));
  btApply->setText(U("확인"));
  btCancel->setText(U("취소"));

  QWidget* order[] = {cbUseASIO_,    cbUse2Port_,  cbUseFloat_, cbUseSinc_,
                      cbSampleRate_, edPoly_,      edLatency_,  cbPriority_,
                      edResetDelay_, edDefReverb_, edDrumMap2_, cbLoadingType_,
                      btDefault,     btReRun,      btApply,     btCancel};
  // setTabOrder links one pair at a time, so the chain is built from neighbours in the array.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Sinc and two ports share the JACK box's handler, as the exclusion is checked from there.
  connect(cbUseASIO_, &QCheckBox::clicked, this, &TfrConfig::cbUseASIOClick);
  // The clicked signal comes from user action and not from setChecked, so filling the controls
  // does not start these handlers.
  connect(cbUseSinc_, &QCheckBox::clicked, this, &TfrConfig::cbUseASIOClick);
  connect(cbUse2Port_, &QCheckBox::clicked, this, &TfrConfig::cbUseASIOClick);
  connect(cbUseFloat_, &QCheckBox::clicked, this, &TfrConfig::cbUseFloatClick);
  connect(btDefault, &QPushButton::clicked, this, &TfrConfig::btDefaultClick);
  connect(btReRun, &QPushButton::clicked, this, &TfrConfig::btReRunClick);
  connect(btApply, &QPushButton::clicked, this, &TfrConfig::btApplyClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrConfig::btCancelClick);
}

// Takes a snapshot without checking it: the number fields stay raw text until ApplyConfigForm
// parses them, and a list with no selection reports -1.
ConfigForm TfrConfig::Form() const {
  ConfigForm f;
  f.useASIO = cbUseASIO_->isChecked();
  f.use2Port = cbUse2Port_->isChecked();
  f.useFloat = cbUseFloat_->isChecked();
  f.useSinc = cbUseSinc_->isChecked();
  f.sampleRateIndex = cbSampleRate_->currentIndex();
  f.poly = edPoly_->text().toStdString();
  f.latency = edLatency_->text().toStdString();
  f.resetDelay = edResetDelay_->text().toStdString();
  f.defReverb = edDefReverb_->text().toStdString();
  f.drumMap2 = edDrumMap2_->text().toStdString();
  f.loadingType = cbLoadingType_->currentIndex();
  f.priority = cbPriority_->currentIndex();
  return f;
}

void TfrConfig::SetForm(const ConfigForm& f) {
  // The blockers silence the four boxes until the function returns, so listeners see no signal
  // from a half-written state.
  const QSignalBlocker b1(cbUseASIO_), b2(cbUse2Port_), b3(cbUseFloat_), b4(cbUseSinc_);
  cbUseASIO_->setChecked(f.useASIO);
  cbUse2Port_->setChecked(f.use2Port);
  cbUseFloat_->setChecked(f.useFloat);
  cbUseSinc_->setChecked(f.useSinc);
  // An index of -1 clears the selection, which is how a stored value outside the list is shown.
  cbSampleRate_->setCurrentIndex(f.sampleRateIndex);
  edPoly_->setText(QString::fromStdString(f.poly));
  edLatency_->setText(QString::fromStdString(f.latency));
  edResetDelay_->setText(QString::fromStdString(f.resetDelay));
  edDefReverb_->setText(QString::fromStdString(f.defReverb));
  edDrumMap2_->setText(QString::fromStdString(f.drumMap2));
  cbLoadingType_->setCurrentIndex(f.loadingType);
  cbPriority_->setCurrentIndex(f.priority);
}

// Keeps a pointer to the caller's settings, not a copy, so they must outlive any later press of
// the apply or restart button.
void TfrConfig::ShowSettings(TKVS& settings) {
  settings_ = &settings;
  SetForm(FillConfigForm(settings));
  // The position is set only while the dialog is hidden; a dialog already open stays where the
  // user moved it.
  if (!isVisible()) {
    // Centred on the screen the main window is on.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      // The available geometry leaves out space reserved by panels and docks.
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  show();
  raise();
  activateWindow();
}

// Qt has already switched the box when clicked arrives, so Form sees the new state. Ticking JACK
// while float is on reads both as true; the rule clears float and SetForm shows the result.
void TfrConfig::cbUseASIOClick() {
  ConfigForm f = Form();
  f.cbUseASIOClick();
  SetForm(f);
}

void TfrConfig::cbUseFloatClick() {
  ConfigForm f = Form();
  f.cbUseFloatClick();
  SetForm(f);
}

// Until ShowSettings has run, settings_ is null and the button just hides the dialog.
void TfrConfig::btApplyClick() {
  if (settings_) ApplyConfigForm(Form(), *settings_);
  hide();
}

void TfrConfig::btCancelClick() { hide(); }

// Only the controls change here, so cancelling afterwards still leaves the settings as they were.
void TfrConfig::btDefaultClick() { SetForm(DefaultConfigForm()); }

// The settings are stored before the restart is requested, so the callback finds them updated. The
// test matters because calling an empty std::function throws.
void TfrConfig::btReRunClick() {
  btApplyClick();
  if (requestRestart_) requestRestart_();
}

}  // namespace tavik
