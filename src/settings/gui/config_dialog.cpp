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

namespace tavik {
namespace {

QString U(const char* s) { return Tr(s); }

}  // namespace

TfrConfig::TfrConfig(std::function<void()> requestRestart, QWidget* parent)
    : QDialog(parent), requestRestart_(std::move(requestRestart)) {
  setObjectName("frConfig");
  setWindowTitle(U("환경설정"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setModal(false);
  setFont(DialogFont());
  setFixedSize(393, 276);

  auto* note = new QLabel(U("변경된 내용을 적용하려면 프로그램을 다시 시작해야 합니다."), this);
  note->setObjectName("Label1");
  note->move(24, 11);
  note->adjustSize();
  QPalette pal = note->palette();
  pal.setColor(QPalette::WindowText, QColor(0x38, 0x5E, 0x9A));  // the stored colour 10116664
  note->setPalette(pal);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setGeometry(8, 32, 377, 201);

  auto* bevel = new QFrame(panel);
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::VLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(183, 8, 3, 185);

  auto check = [&](const char* name, int x, int y, const char* text, const char* hint) {
    auto* c = new QCheckBox(U(text), panel);
    c->setObjectName(name);
    c->setGeometry(x, y, x < 184 ? 160 : 170, 17);
    c->setToolTip(U(hint));
    return c;
  };
  auto caption = [&](QWidget* buddy, int x, int y, const char* text, const char* hint) {
    auto* l = new QLabel(U(text), panel);
    l->setGeometry(x, y + 4, buddy->x() - x - 2, 14);
    l->setBuddy(buddy);
    l->setToolTip(U(hint));
    return l;
  };
  auto edit = [&](const char* name, int x, int y, int w, const char* hint) {
    auto* e = new QLineEdit(panel);
    e->setObjectName(name);
    e->setGeometry(x, y, w, 21);
    e->setToolTip(U(hint));
    return e;
  };
  auto list = [&](const char* name, int x, int y, int w, const char* hint) {
    auto* c = new QComboBox(panel);
    c->setObjectName(name);
    c->setEditable(false);
    c->setGeometry(x, y, w, 21);
    c->setToolTip(U(hint));
    return c;
  };
  auto unit = [&](QWidget* after, const char* text) {
    auto* l = new QLabel(U(text), panel);
    l->move(after->x() + after->width() + 4, after->y() + 4);
    l->adjustSize();
  };

  // The low-latency output is JACK on this system; the key stays "UseASIO".
  cbUseASIO_ = check("cbUseASIO", 16, 13, "JACK 사용",
                     "JACK으로 출력하므로써 더 짧은 레이턴시를 얻어냅니다.");
  cbUse2Port_ =
      check("cbUse2Port", 198, 13, "2 포트 사용", "두개의 미디 입력 장치에서 신호를 받습니다.");
  cbUseFloat_ = check("cbUseFloat", 16, 41, "부동소숫점 샘플 사용",
                      "부동소숫점을 사용해 음원을 더 부드럽게 합성합니다.");
  cbUseSinc_ = check("cbUseSinc", 198, 41, "Sinc 인터폴레이션 사용",
                     "음원합성시 Sinc 인터폴레이션을 적용하여 부드럽게 합니다.");

  const char* rateHint = "음원합성과 출력시 샘플레이트 입니다.";
  cbSampleRate_ = list("cbSampleRate", 92, 72, 73, rateHint);
  for (int r : kConfigSampleRates) cbSampleRate_->addItem(QString::number(r));
  caption(cbSampleRate_, 16, 72, "샘플레이트", rateHint);

  const char* polyHint = "한번에 동시에 출력되는 음의 수";
  edPoly_ = edit("edPoly", 92, 104, 49, polyHint);
  caption(edPoly_, 16, 104, "동시발음수", polyHint);

  const char* latencyHint = "JACK을 사용하지 않을때 레이턴시 입니다. ";
  edLatency_ = edit("edLatency", 92, 136, 49, latencyHint);
  caption(edLatency_, 16, 136, "레이턴시", latencyHint);
  unit(edLatency_, "ms");

  const char* priorityHint = "프로세스 우선순위 설정";
  cbPriority_ = list("cbPriority", 94, 168, 84, priorityHint);
  for (const char* item : kConfigPriorityItems) cbPriority_->addItem(U(item));
  caption(cbPriority_, 16, 168, "우선순위", priorityHint);

  const char* resetHint = "간격동안 미디신호를 받지않으면 자동 리셋합니다.";
  edResetDelay_ = edit("edResetDelay", 286, 72, 49, resetHint);
  caption(edResetDelay_, 198, 72, "자동리셋 간격", resetHint);
  unit(edResetDelay_, "초");

  const char* reverbHint = "채널에 리버브값이 지정되지 않은 경우 초기값입니다.";
  edDefReverb_ = edit("edDefReverb", 286, 104, 49, reverbHint);
  caption(edDefReverb_, 198, 104, "리버브 기본값", reverbHint);

  const char* mapHint = "드럼맵2로 초기화할 채널입니다. 나머지는 모두 드럼맵1이 됩니다.";
  edDrumMap2_ = edit("edDrumMap2", 286, 136, 70, mapHint);
  caption(edDrumMap2_, 198, 136, "드럼맵2 채널", mapHint);

  const char* loadingHint = "PC 사양에 따라 적당한 로딩방식을 선택하십시오.";
  cbLoadingType_ = list("cbLoadingType", 286, 168, 81, loadingHint);
  for (const char* item : kConfigLoadingItems) cbLoadingType_->addItem(U(item));
  caption(cbLoadingType_, 198, 168, "샘플 로딩방식", loadingHint);

  auto button = [&](const char* name, int x, const char* text) {
    auto* b = new QPushButton(U(text), this);
    b->setObjectName(name);
    b->setGeometry(x, 243, 75, 25);
    b->setAutoDefault(false);
    return b;
  };
  auto* btDefault = button("btDefault", 8, "기본값");
  auto* btReRun = button("btReRun", 149, "재실행");
  auto* btApply = button("btApply", 230, "확인");
  auto* btCancel = button("btCancel", 310, "취소");

  QWidget* order[] = {cbUseASIO_,    cbUse2Port_,  cbUseFloat_, cbUseSinc_,
                      cbSampleRate_, edPoly_,      edLatency_,  cbPriority_,
                      edResetDelay_, edDefReverb_, edDrumMap2_, cbLoadingType_,
                      btDefault,     btReRun,      btApply,     btCancel};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Sinc and two ports share the JACK box's handler, as the exclusion is checked from there.
  connect(cbUseASIO_, &QCheckBox::clicked, this, &TfrConfig::cbUseASIOClick);
  connect(cbUseSinc_, &QCheckBox::clicked, this, &TfrConfig::cbUseASIOClick);
  connect(cbUse2Port_, &QCheckBox::clicked, this, &TfrConfig::cbUseASIOClick);
  connect(cbUseFloat_, &QCheckBox::clicked, this, &TfrConfig::cbUseFloatClick);
  connect(btDefault, &QPushButton::clicked, this, &TfrConfig::btDefaultClick);
  connect(btReRun, &QPushButton::clicked, this, &TfrConfig::btReRunClick);
  connect(btApply, &QPushButton::clicked, this, &TfrConfig::btApplyClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrConfig::btCancelClick);
}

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
  const QSignalBlocker b1(cbUseASIO_), b2(cbUse2Port_), b3(cbUseFloat_), b4(cbUseSinc_);
  cbUseASIO_->setChecked(f.useASIO);
  cbUse2Port_->setChecked(f.use2Port);
  cbUseFloat_->setChecked(f.useFloat);
  cbUseSinc_->setChecked(f.useSinc);
  cbSampleRate_->setCurrentIndex(f.sampleRateIndex);
  edPoly_->setText(QString::fromStdString(f.poly));
  edLatency_->setText(QString::fromStdString(f.latency));
  edResetDelay_->setText(QString::fromStdString(f.resetDelay));
  edDefReverb_->setText(QString::fromStdString(f.defReverb));
  edDrumMap2_->setText(QString::fromStdString(f.drumMap2));
  cbLoadingType_->setCurrentIndex(f.loadingType);
  cbPriority_->setCurrentIndex(f.priority);
}

void TfrConfig::ShowSettings(TKVS& settings) {
  settings_ = &settings;
  SetForm(FillConfigForm(settings));
  if (!isVisible()) {
    // Centred on the screen the main window is on.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  show();
  raise();
  activateWindow();
}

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

void TfrConfig::btApplyClick() {
  if (settings_) ApplyConfigForm(Form(), *settings_);
  hide();
}

void TfrConfig::btCancelClick() { hide(); }

void TfrConfig::btDefaultClick() { SetForm(DefaultConfigForm()); }

void TfrConfig::btReRunClick() {
  btApplyClick();
  if (requestRestart_) requestRestart_();
}

}  // namespace tavik
