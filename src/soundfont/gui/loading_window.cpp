#include "soundfont/gui/loading_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "core/gui/tr.h"
#include "soundfont/loading.h"
#include "ui_loading_window.h"

namespace tavik {

// The window's side of the walk: the bar, the event pump and the stop request.
class TfrLoading::Progress : public LoadProgress {
 public:
  explicit Progress(TfrLoading& w) : w_(w) {}
  void Advance(int done, int) override { w_.ProgressBar1->setValue(done); }
  bool StopRequested() override { return w_.abort_; }
  void ProcessMessages() override { QCoreApplication::processEvents(); }

 private:
  TfrLoading& w_;
};

TfrLoading::TfrLoading(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint) {
  setObjectName("TfrLoading");
  QFont font(QStringLiteral("굴림"));
  font.setPixelSize(12);
  setFont(font);
  setWindowTitle(Tr(kRestCaption));
  // Modal over every window of the program: nothing may change the fonts while they load.
  setModal(true);
  // Places, sizes and names come from the form (loading_window.ui).
  Ui::TfrLoading ui;
  ui.setupUi(this);
  setFixedSize(size());
  ProgressBar1 = ui.ProgressBar1;
  Button1 = ui.Button1;
  Button1->setText(Tr("중지"));
  connect(Button1, &QPushButton::clicked, this, &TfrLoading::Button1Click);
}

namespace {

// The load without a window (the program in the tray): no window takes the user's input, as the
// loading window would have kept it from the others, but the rest runs: a stop signal or the
// session's end stops the load (SoundFonts::StopLoading).
class Pump : public LoadProgress {
 public:
  void Advance(int, int) override {}
  bool StopRequested() override { return false; }
  void ProcessMessages() override {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
};

}  // namespace

LoadAllResult TfrLoading::Run(QWidget* owner, SoundFonts& fonts, int count) {
  if (owner == nullptr || !owner->isVisible()) {
    Pump pump;
    return LoadAllPresets(fonts, &pump);
  }
  TfrLoading w(owner);
  w.fonts_ = &fonts;
  w.setWindowTitle(Tr(kLoadingCaption));
  w.ProgressBar1->setRange(0, count > 0 ? count : 0);
  w.ProgressBar1->setValue(0);
  // Centred on the owner.
  const QRect o = owner->frameGeometry();
  w.move(o.center() - QPoint(w.width() / 2, w.height() / 2));
  w.exec();
  w.setWindowTitle(Tr(kRestCaption));
  return w.result_;
}

void TfrLoading::showEvent(QShowEvent* ev) {
  QDialog::showEvent(ev);
  // The walk starts from the event loop the modal run has started, not inside show().
  if (!started_ && fonts_ != nullptr) {
    started_ = true;
    QMetaObject::invokeMethod(this, &TfrLoading::WmModalStart, Qt::QueuedConnection);
  }
}

void TfrLoading::WmModalStart() {
  if (walking_ || fonts_ == nullptr) return;
  walking_ = true;
  Progress progress(*this);
  result_ = LoadAllPresets(*fonts_, &progress);
  walking_ = false;
  // However it ended, the window closes; presets loaded before a stop stay loaded.
  accept();
}

void TfrLoading::Button1Click() { abort_ = true; }

void TfrLoading::reject() {
  abort_ = true;
  // During the walk the window stays until the current preset is done; the walk then closes it.
  if (!walking_) QDialog::reject();
}

void TfrLoading::closeEvent(QCloseEvent* ev) {
  abort_ = true;
  if (walking_)
    ev->ignore();
  else
    QDialog::closeEvent(ev);
}

}  // namespace tavik
