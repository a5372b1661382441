/*
 * Puts the widgets of the modal drum dialog on top of a DrumForm, which owns the values. User
 * input travels from a widget signal to the form; SyncChecks and SyncTracks copy the form's state
 * back with signals blocked, so the copying is not taken for input. Run sets the order: Begin
 * before the event loop, FormShow from the show event inside it, then Ok or Cancel by the result.
 */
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
#include <initializer_list>

#include "core/gui/dialog_font.h"
#include "core/gui/tr.h"
#include "ui_drum_dialog.h"

namespace tavik {
namespace {

QString U(const char* s) { return Tr(s); }

}  // namespace

void DrumCaptionLabel::mousePressEvent(QMouseEvent* e) {
  // A hidden or disabled buddy is left alone, so focus never lands on a control the user cannot
  // use.
  if (e->button() == Qt::LeftButton && buddy() && buddy()->isVisible() && buddy()->isEnabled())
    buddy()->setFocus(Qt::MouseFocusReason);
  QLabel::mousePressEvent(e);
}

void DrumCaptionLabel::mouseDoubleClickEvent(QMouseEvent* e) {
  // The check matters because calling an empty std::function throws.
  if (e->button() == Qt::LeftButton && OnDoubleClick) OnDoubleClick();
  QLabel::mouseDoubleClickEvent(e);
}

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
  // An interval of 1 asks the style for a mark at every value; the clip below lets just one of
  // them through.
  marks.tickInterval = 1;
  const int length = style()->pixelMetric(QStyle::PM_SliderLength, &opt, this);
  for (int v : marks_) {
    // DrumTicks ignores the minimum, so for the range 64 to 127 the marks 15 to 63 are dropped and
    // 79, 95 and 111 remain.
    if (v < minimum() || v > maximum()) continue;
    // The handle's centre travels over the width less one handle length, starting half a handle
    // in. With range 0 to 127, width 137 and handle 10, value 63 gives 63 + 5 = 68.
    const int x =
        QStyle::sliderPositionFromValue(minimum(), maximum(), v, width() - length, opt.upsideDown) +
        length / 2;
    // Saving and restoring the painter drops the one-pixel clip, which would otherwise cut off the
    // handle too.
    p.save();
    p.setClipRect(x, 0, 1, height());
    p.drawComplexControl(QStyle::CC_Slider, marks);
    p.restore();
  }
  opt.subControls = QStyle::SC_SliderHandle;
  p.drawComplexControl(QStyle::CC_Slider, opt);
}

TfrDrum::TfrDrum(Engine& engine, TKVS& settings, int& drumLevel, bool twoPorts, QWidget* parent)
    : QDialog(parent), form_(engine, settings, drumLevel), twoPorts_(twoPorts) {
  setObjectName("frDrum");
  setWindowTitle(U(kTextDrumCaption));
  // CustomizeWindowHint turns off the default title bar buttons, so only the hints listed here
  // appear.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(DialogFont());
  // Places, sizes and names come from the form (drum_dialog.ui), laid out for two ports.
  Ui::TfrDrum ui;
  // The widgets become children of the dialog, so the pointers kept in members stay valid after
  // the local ui object is gone.
  ui.setupUi(this);

  QGroupBox* groups[2] = {ui.GroupBox1, ui.GroupBox3};
  for (int port = 0; port < 2; ++port) {
    QString title = U(kTextDrumSelect);
    if (twoPorts) title += port == 0 ? "(1)" : "(2)";
    groups[port]->setTitle(title);
    for (int i = 0; i < 16; ++i) {
      const int ch = port * 16 + i;
      // Box names count from 1 across both ports, while the text restarts per port: port 1, i = 9
      // is channel 25, "CheckBox26", shown as 10. Both groups are looked up even with one port,
      // because SyncChecks goes through the whole array.
      auto* b = groups[port]->findChild<DrumCheckBox*>(QString("CheckBox%1").arg(ch + 1));
      b->setText(QString::number(i + 1));
      // The clicked signal comes from the user only; setCheckState does not emit it.
      connect(b, &QCheckBox::clicked, this, [this, ch] { CheckBoxClick(ch); });
      boxes_[ch] = b;
    }
  }

  ui.GroupBox2->setTitle(U(kTextDrumTone));
  for (int t = 0; t < kDrumTrackCount; ++t) {
    const DrumTrackInfo& info = kDrumTracks[t];
    auto* s = ui.GroupBox2->findChild<MarkedSlider*>(info.name);
    // The range goes before the value, since a slider holds a value to its current range and
    // starts out with a maximum of 99.
    s->setRange(info.min, info.max);
    s->setValue(form_.Position(t));
    s->SetMarks(DrumTicks(info.max));
    tracks_[t] = s;
    // This bar gets no value label, so values_[kDrumLevel] stays null and SyncTracks has to test
    // for it.
    if (t == kDrumLevel) {  // hidden: carries the stored level only
      connect(s, &QSlider::valueChanged, this, [this](int v) { form_.SetPosition(kDrumLevel, v); });
      continue;
    }
    s->setToolTip(U(info.hint));
    // Caption labels are Label3, 5, 7, 9, each followed by its value label.
    auto* caption = ui.GroupBox2->findChild<DrumCaptionLabel*>(QString("Label%1").arg(2 * t + 1));
    caption->setText(U(info.caption));
    caption->setToolTip(U(info.hint));
    caption->OnDoubleClick = [this, t] {
      form_.LabelDblClick(t);
      SyncTracks();
    };
    // For t = 1 the caption is Label3 and the value label Label4.
    values_[t] = ui.GroupBox2->findChild<QLabel*>(QString("Label%1").arg(2 * t + 2));
    connect(s, &QSlider::valueChanged, this, [this, t](int v) {
      form_.SetPosition(t, v);
      values_[t]->setText(QString::fromStdString(form_.ValueText(t)));
    });
  }

  cbDrumNoteFallback_ = ui.cbDrumNoteFallback;
  cbDrumNoteFallback_->setText(U(kTextDrumNoteFallback));
  cbDrumNoteFallback_->setToolTip(U(kTextDrumNoteFallbackHint));
  connect(cbDrumNoteFallback_, &QCheckBox::clicked, this,
          [this](bool on) { form_.SetNoteFallback(on); });

  ui.Button3->setText(U("기본값"));
  ui.Button3->setToolTip(U(kTextDrumDefaultsHint));
  ui.Button1->setText(U("확인"));
  ui.Button2->setText(U("취소"));
  connect(ui.Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui.Button2, &QPushButton::clicked, this, &QDialog::reject);  // Escape too
  connect(ui.Button3, &QPushButton::clicked, this, &TfrDrum::Button3Click);

  // One port: the second group goes, and everything below it moves up into its place.
  int height = this->height();
  if (!twoPorts) {
    ui.GroupBox3->hide();
    // The lift is the distance between the two groups' tops: with tops at 100 and 180, everything
    // below moves up by 80 and the window shrinks by 80.
    const int lift = ui.GroupBox2->y() - ui.GroupBox3->y();
    for (QWidget* w : std::initializer_list<QWidget*>{ui.GroupBox2, cbDrumNoteFallback_, ui.Button3,
                                                      ui.Button1, ui.Button2})
      w->move(w->x(), w->y() - lift);
    height -= lift;
  }
  setFixedSize(width(), height);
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
    // The blocked valueChanged would have refreshed this text, so it is set here.
    if (values_[t]) values_[t]->setText(QString::fromStdString(form_.ValueText(t)));
  }
}

void TfrDrum::CheckBoxClick(int ch) {
  form_.CheckBoxClick(ch);
  // The form has the last word: a click on a channel beyond LastChannel is ignored there, and this
  // puts the box back.
  SyncChecks();
}

void TfrDrum::Button3Click() {
  form_.Button3Click();
  SyncChecks();
  SyncTracks();
}

void TfrDrum::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Loads the stored positions into the form, then the bars follow. When opened through Run this
  // comes after Begin.
  form_.FormShow();
  SyncTracks();
}

int TfrDrum::Run() {
  form_.Begin();
  SyncChecks();
  const int result = exec();
  // Escape and the close button end in reject, so they take the Cancel path.
  if (result == QDialog::Accepted)
    form_.Ok();
  else
    form_.Cancel();
  SyncChecks();
  // Cancel may have moved the positions, so the bars are brought in line with the form again.
  SyncTracks();
  return result;
}

}  // namespace tavik
