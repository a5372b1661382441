#include "drum/gui/drum_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <functional>

#include "core/gui/dialog_font.h"
#include "core/gui/tr.h"

namespace tavik {
namespace {

QString U(const char* s) { return Tr(s); }

// A caption label: a click gives its track bar the focus, a double click sets its tag value.
class CaptionLabel : public QLabel {
 public:
  CaptionLabel(const QString& text, QWidget* parent, std::function<void()> dblClick)
      : QLabel(text, parent), dblClick_(std::move(dblClick)) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && buddy() && buddy()->isVisible() && buddy()->isEnabled())
      buddy()->setFocus(Qt::MouseFocusReason);
    QLabel::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && dblClick_) dblClick_();
    QLabel::mouseDoubleClickEvent(e);
  }

 private:
  std::function<void()> dblClick_;
};

}  // namespace

MarkedSlider::MarkedSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::TicksBelow);
}

void MarkedSlider::SetMarks(std::vector<int> values) {
  marks_ = std::move(values);
  update();
}

void MarkedSlider::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  // In the style's order: groove, marks, handle.
  opt.subControls = QStyle::SC_SliderGroove;
  p.drawComplexControl(QStyle::CC_Slider, opt);
  QStyleOptionSlider marks = opt;
  marks.subControls = QStyle::SC_SliderTickmarks;
  marks.tickInterval = 1;
  const int length = style()->pixelMetric(QStyle::PM_SliderLength, &opt, this);
  for (int v : marks_) {
    if (v < minimum() || v > maximum()) continue;
    const int x = QStyle::sliderPositionFromValue(minimum(), maximum(), v, width() - length,
                                                  opt.upsideDown) +
                  length / 2;
    p.save();
    p.setClipRect(x, 0, 1, height());
    p.drawComplexControl(QStyle::CC_Slider, marks);
    p.restore();
  }
  opt.subControls = QStyle::SC_SliderHandle;
  p.drawComplexControl(QStyle::CC_Slider, opt);
}

namespace {

constexpr int kGroupWidth = 345, kChecksHeight = 73, kToneHeight = 137, kGap = 8;

}  // namespace

TfrDrum::TfrDrum(Engine& engine, TKVS& settings, int& drumLevel, bool twoPorts, QWidget* parent)
    : QDialog(parent), form_(engine, settings, drumLevel), twoPorts_(twoPorts) {
  setObjectName("frDrum");
  setWindowTitle(U(kTextDrumCaption));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(DialogFont());

  for (int port = 0; port < 2; ++port) {
    auto* g = new QGroupBox(this);
    g->setObjectName(port == 0 ? "GroupBox1" : "GroupBox3");
    QString title = U(kTextDrumSelect);
    if (twoPorts) title += port == 0 ? "(1)" : "(2)";
    g->setTitle(title);
    g->setGeometry(kGap, kGap + port * (kChecksHeight + kGap), kGroupWidth, kChecksHeight);
    g->setVisible(port == 0 || twoPorts);
    for (int i = 0; i < 16; ++i) {
      const int ch = port * 16 + i;
      auto* b = new DrumCheckBox(QString::number(i + 1), g);
      b->setObjectName(QString("CheckBox%1").arg(ch + 1));
      b->setTristate(true);
      b->setGeometry(12 + (i % 8) * 41, 20 + (i / 8) * 24, 40, 20);
      connect(b, &QCheckBox::clicked, this, [this, ch] { CheckBoxClick(ch); });
      boxes_[ch] = b;
    }
  }
  // In two-port mode everything below the first group moves down by the second group.
  const int shift = twoPorts ? kChecksHeight + kGap : 0;

  auto* tone = new QGroupBox(U(kTextDrumTone), this);
  tone->setObjectName("GroupBox2");
  tone->setGeometry(kGap, kGap + kChecksHeight + kGap + shift, kGroupWidth, kToneHeight);
  for (int t = 0; t < kDrumTrackCount; ++t) {
    const DrumTrackInfo& info = kDrumTracks[t];
    auto* s = new MarkedSlider(tone);
    s->setObjectName(info.name);
    s->setRange(info.min, info.max);
    s->setValue(form_.Position(t));
    s->SetMarks(DrumTicks(info.max));
    tracks_[t] = s;
    if (t == kDrumLevel) {
      s->hide();  // carries the stored level only
      connect(s, &QSlider::valueChanged, this, [this](int v) { form_.SetPosition(kDrumLevel, v); });
      continue;
    }
    const int y = 18 + (t - 1) * 29;
    s->setGeometry(86, y, 206, 26);
    s->setToolTip(U(info.hint));
    // Caption labels are Label3, 5, 7, 9, each followed by its value label.
    auto* caption = new CaptionLabel(U(info.caption), tone, [this, t] {
      form_.LabelDblClick(t);
      SyncTracks();
    });
    caption->setObjectName(QString("Label%1").arg(2 * t + 1));
    caption->setGeometry(12, y + 6, 72, 14);
    caption->setBuddy(s);
    caption->setToolTip(U(info.hint));
    auto* value = new QLabel(tone);
    value->setObjectName(QString("Label%1").arg(2 * t + 2));
    value->setGeometry(296, y + 6, 36, 14);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values_[t] = value;
    connect(s, &QSlider::valueChanged, this, [this, t](int v) {
      form_.SetPosition(t, v);
      values_[t]->setText(QString::fromStdString(form_.ValueText(t)));
    });
  }

  // The fallback check box has its own row under the tone group, the buttons below it.
  cbDrumNoteFallback_ = new QCheckBox(U(kTextDrumNoteFallback), this);
  cbDrumNoteFallback_->setObjectName("cbDrumNoteFallback");
  cbDrumNoteFallback_->setToolTip(U(kTextDrumNoteFallbackHint));
  cbDrumNoteFallback_->setGeometry(kGap + 4, tone->y() + kToneHeight + 6, kGroupWidth - 8, 17);
  connect(cbDrumNoteFallback_, &QCheckBox::clicked, this,
          [this](bool on) { form_.SetNoteFallback(on); });

  const int buttonsY = cbDrumNoteFallback_->y() + 17 + kGap;
  auto button = [&](const char* name, const char* text, int x) {
    auto* b = new QPushButton(U(text), this);
    b->setObjectName(name);
    b->setGeometry(x, buttonsY, 75, 25);
    return b;
  };
  auto* defaults = button("Button3", "기본값", kGap);
  defaults->setToolTip(U(kTextDrumDefaultsHint));
  auto* ok = button("Button1", "확인", kGap + kGroupWidth - 160);
  auto* cancel = button("Button2", "취소", kGap + kGroupWidth - 75);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape too
  connect(defaults, &QPushButton::clicked, this, &TfrDrum::Button3Click);
  defaults->setAutoDefault(false);

  setFixedSize(kGap + kGroupWidth + kGap, buttonsY + 25 + kGap);
  SyncChecks();
  SyncTracks();
}

void TfrDrum::SyncChecks() {
  for (int ch = 0; ch < kDrumMapLength; ++ch) {
    const QSignalBlocker block(boxes_[ch]);
    switch (form_.Check(ch)) {
      case kDrumChecked:
        boxes_[ch]->setCheckState(Qt::Checked);
        break;
      case kDrumGrayed:
        boxes_[ch]->setCheckState(Qt::PartiallyChecked);
        break;
      default:
        boxes_[ch]->setCheckState(Qt::Unchecked);
        break;
    }
  }
}

void TfrDrum::SyncTracks() {
  {
    const QSignalBlocker block(cbDrumNoteFallback_);
    cbDrumNoteFallback_->setChecked(form_.NoteFallback());
  }
  for (int t = 0; t < kDrumTrackCount; ++t) {
    const QSignalBlocker block(tracks_[t]);
    tracks_[t]->setValue(form_.Position(t));
    if (values_[t]) values_[t]->setText(QString::fromStdString(form_.ValueText(t)));
  }
}

void TfrDrum::CheckBoxClick(int ch) {
  form_.CheckBoxClick(ch);
  SyncChecks();
}

void TfrDrum::Button3Click() {
  form_.Button3Click();
  SyncChecks();
  SyncTracks();
}

void TfrDrum::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  form_.FormShow();
  SyncTracks();
}

int TfrDrum::Run() {
  form_.Begin();
  SyncChecks();
  const int result = exec();
  if (result == QDialog::Accepted)
    form_.Ok();
  else
    form_.Cancel();
  SyncChecks();
  SyncTracks();
  return result;
}

}  // namespace tavik
