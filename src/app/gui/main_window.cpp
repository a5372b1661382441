#include "app/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "app/gui/caption_label.h"
#include "app/gui/channels_window.h"
#include "app/gui/effect_pages.h"
#include "app/gui/translations.h"
#include "app/main_window_texts.h"
#include "app/session.h"
#include "core/gui/dialog_font.h"
#include "core/gui/tr.h"
#include "drum/nrpn_export.h"
#include "settings/ini_file.h"
#include "ui_main_window.h"

namespace tavik {

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The one font two small controls keep from the design.
QFont SmallFont() {
  QFont f(U("MS Sans Serif"));
  f.setPixelSize(11);
  return f;
}

}  // namespace

QFont InstallWindowFonts() { return DialogFont(); }

QIcon TavikIcon() {
  const QString candidates[] = {
      QCoreApplication::applicationDirPath() + "/tavik.svg",
      QStringLiteral(TAVIK_SOURCE_DIR "/data/tavik.svg"),
  };
  for (const QString& path : candidates)
    if (QFile::exists(path)) return QIcon(path);
  return QIcon::fromTheme(QStringLiteral("audio-x-generic"));
}

TfrMain::TfrMain(Session& session, const std::string& argv0, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      session_(session),
      argv0_(argv0) {
  setObjectName("TfrMain");

  fontUi_ = std::make_unique<WindowFontUi>(messages, this);
  session_.fonts().set_ui(fontUi_.get());

  setWindowTitle(QString::fromStdString(session_.caption()));
  setWindowIcon(TavikIcon());
  setFont(InstallWindowFonts());
  setAcceptDrops(true);
  setCursor(Qt::WaitCursor);  // until the audio has started (WmInit)
  BuildControls();
  SetMainTexts();
  setFixedSize(kMainClientWidth, kMainFoldedHeight);

  session_.effects().ControlsChanged = [this] { SyncFromModel(); };
  session_.Notified = [this](int code, int) {
    if (code == kNotifyMasterVolume)
      tbVolume->setToolTip(QString::fromStdString(session_.VolumeHint()));
    else if (code >= kNotifyDelayMacro && code <= kNotifyDelayLevel)
      delayNews_ = true;
  };

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kMainTimerIntervalMs);
  connect(Timer1, &QTimer::timeout, this, &TfrMain::Timer1Timer);
  Timer1->start();
  // The MIDI threads only post into a lock-free queue; the window looks into it often.
  notifyTimer = new QTimer(this);
  notifyTimer->setInterval(20);
  connect(notifyTimer, &QTimer::timeout, this, &TfrMain::WmSysEx);
  notifyTimer->start();
  // Second starts with the same settings file knock on the instance socket.
  if (SingleInstance* instance = session_.instance; instance && instance->listenFd() >= 0) {
    auto* notifier = new QSocketNotifier(instance->listenFd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TfrMain::WmSecondStart);
  }

  tray_.probe = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  tray_.Probe();
  trayIcon_ = new QSystemTrayIcon(windowIcon(), this);
  trayIcon_->setObjectName("TrayIcon1");
  trayIcon_->setToolTip(U(kApplicationTitle));
  connect(trayIcon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // A left or right click brings the window back; a double click does nothing.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
              TrayIcon1Click();
          });
  if (tray_.available()) trayIcon_->show();

  // The channels window, without a control of its own on the fixed layout: F4, the window's
  // context menu and the tray's menu (a right click on the tray still brings this window back).
  channelsAction = new QAction(Tr("채널") + "...", this);
  channelsAction->setObjectName("channelsAction");
  channelsAction->setShortcut(Qt::Key_F4);
  channelsAction->setShortcutContext(Qt::ApplicationShortcut);
  connect(channelsAction, &QAction::triggered, this, &TfrMain::ShowChannels);
  addAction(channelsAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* trayMenu = new QMenu(this);
  trayMenu->setObjectName("trayMenu");
  trayMenu->addAction(channelsAction);
  trayIcon_->setContextMenu(trayMenu);

  // The deferred start-up runs once the event loop has started.
  QMetaObject::invokeMethod(this, &TfrMain::WmInit, Qt::QueuedConnection);
}

void TfrMain::ShowChannels() {
  if (!channelsWindow_) {
    channelsWindow_ = new ChannelsWindow(LinkToSession(session_), this);
    channelsWindow_->setWindowIcon(windowIcon());
  }
  channelsWindow_->ShowAndRaise();
}

TfrMain::~TfrMain() {
  session_.effects().ControlsChanged = nullptr;
  session_.Notified = nullptr;
  if (session_.fonts().ui() == fontUi_.get()) session_.fonts().set_ui(nullptr);
}

void TfrMain::BuildControls() {
  // Places, sizes and names come from the form (main_window.ui); texts come from SetMainTexts.
  Ui::TfrMain form;
  form.setupUi(this);
  pnTop = form.pnTop;
  Label1 = form.Label1;
  Edit2 = form.Edit2;
  btDevice = form.btDevice;
  Label2 = form.Label2;
  btSoundFont = form.btSoundFont;
  btSFont = form.btSFont;
  Label3 = form.Label3;
  tbVolume = form.tbVolume;
  btDrum = form.btDrum;
  Label32 = form.Label32;
  tbStereo = form.tbStereo;
  btReset = form.btReset;
  Label30 = form.Label30;
  tbReverb = form.tbReverb;
  btExit = form.btExit;
  Label31 = form.Label31;
  tbChorus = form.tbChorus;
  Bevel1 = form.Bevel1;
  Shape1 = form.Shape1;
  lbPoly = form.lbPoly;
  cbAdvanced = form.cbAdvanced;
  cbAutoReset = form.cbAutoReset;
  btHide = form.btHide;
  pnAdvanced = form.pnAdvanced;
  Label29 = form.Label29;
  Label28 = form.Label28;
  btASIO = form.btASIO;
  btSetup = form.btSetup;
  Button1 = form.Button1;

  for (QSlider* s : {tbVolume, tbStereo, tbReverb, tbChorus}) {
    s->setRange(0, kGlobalMax);
    s->setPageStep(2);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(1);
  }
  tbVolume->setValue(28);
  btSoundFont->setStyleSheet("QPushButton { text-align: left; padding-left: 6px; }");
  Shape1->setStyleSheet("QFrame#Shape1 { border: 1px solid #8391a0; background: transparent; }");
  lbPoly->setFont(SmallFont());
  lbPoly->setStyleSheet("color: #607c8a;");
  btASIO->setFont(SmallFont());
  btASIO->setVisible(false);
  Button1->setVisible(false);

  // The pages need the effect unit, so the code places them: first on the advanced panel, as
  // the design has them (under its other controls, and first in its tab order).
  effectPages_ = new EffectPages(session_.effects(), pnAdvanced);
  effectPages_->setObjectName("pcEffect");
  effectPages_->setGeometry(8, 9, 362, 217);
  effectPages_->setVisible(false);
  effectPages_->stackUnder(Label29);
  setTabOrder(btHide, effectPages_);

  // Label clicks: the focus control, and for sliders the double-click value.
  Label1->Lead(btDevice);
  Label2->Lead(btSFont);
  Label3->Lead(tbVolume, kVolumeLabelValue);
  Label30->Lead(tbReverb, kGlobalLabelValue);
  Label31->Lead(tbChorus, kGlobalLabelValue);
  Label32->Lead(tbStereo, kGlobalLabelValue);

  connect(tbVolume, &QSlider::valueChanged, this, &TfrMain::tbVolumeChange);
  connect(tbReverb, &QSlider::valueChanged, this,
          [this](int v) { session_.effects().tbReverbChange(v); });
  connect(tbChorus, &QSlider::valueChanged, this,
          [this](int v) { session_.effects().tbChorusChange(v); });
  connect(tbStereo, &QSlider::valueChanged, this,
          [this](int v) { session_.effects().tbStereoChange(v); });
  connect(btDevice, &QPushButton::clicked, this, &TfrMain::btDeviceClick);
  connect(btSoundFont, &QPushButton::clicked, this, &TfrMain::btSoundFontClick);
  connect(btSFont, &QPushButton::clicked, this, &TfrMain::btSFontClick);
  connect(btDrum, &QPushButton::clicked, this, &TfrMain::btDrumClick);
  connect(btReset, &QPushButton::clicked, this, &TfrMain::btResetClick);
  connect(btExit, &QPushButton::clicked, this, &TfrMain::btExitClick);
  connect(btHide, &QPushButton::clicked, this, &TfrMain::btHideClick);
  connect(cbAdvanced, &QCheckBox::clicked, this, &TfrMain::cbAdvancedClick);
  connect(cbAutoReset, &QCheckBox::clicked, this, &TfrMain::cbAutoResetClick);
  connect(btASIO, &QPushButton::clicked, this, &TfrMain::btASIOClick);
  connect(btSetup, &QPushButton::clicked, this, &TfrMain::btSetupClick);
  connect(Button1, &QPushButton::clicked, this, &TfrMain::Button1Click);
}

void TfrMain::SetMainTexts() {
  struct Text {
    QWidget* w;
    const char* text;
    const char* hint;
  };
  const Text texts[] = {
      {Label1, "미디 입력 장치", "미디신호를 입력받을 장치를 선택합니다."},
      {btDevice, "장치변경", "미디신호를 입력받을 장치를 선택합니다."},
      {Label2, "사운드 폰트", "음원으로 사용할 SF2  사운드폰트를 선택합니다."},
      {btSoundFont, "", "사운드폰트의 악기를 조회하고 그룹을 편집합니다."},
      {btSFont, "폰트변경", "음원으로 사용할 SF2  사운드폰트를 선택합니다."},
      {Label3, "마스터 볼륨", "믹싱 볼륨 레벨을 설정합니다"},
      {tbVolume, nullptr, "100%"},
      {btDrum, "드럼채널", "드럼 채널을 선택하고 드럼의 볼륨과 음색을 설정합니다."},
      {Label32, "스테레오 확장", "스테레오 분리감을 증가시킵니다."},
      {btReset, "리셋",
       "모든 채널을 초기화 합니다.  앞서 입력된 미디신호로 인해 잘못된 음이 들린다면 "
       "눌러주세요."},
      {Label30, "리버브 증가",
       "전 채널의 리버브 최소값을 설정합니다. 각 채널별 리버브는 여기에 더해집니다."},
      {btExit, "종료", nullptr},
      {Label31, "코러스 증가",
       "전 채널의 코러스 최소값을 설정합니다. 각 채널별 코러스는 여기에 더해집니다."},
      {lbPoly, "0", "동시발음수"},
      {cbAdvanced, "고급 설정", "리버브, 코러스의 세부 설정을  합니다."},
      {cbAutoReset, "자동 리셋", "일정시간 미디신호를 받지 않으면 자동으로 리셋 합니다. "},
      {btHide, "감추기", "트레이로 감춥니다."},
      {Label29, "로딩된 샘플", nullptr},
      {Label28, "0 Bytes", nullptr},
      {btASIO, "JACK", nullptr},
      {btSetup, "환경설정", nullptr},
      {Button1, "Button1", nullptr},
  };
  for (const Text& t : texts) {
    if (t.text != nullptr) {
      if (auto* l = qobject_cast<QLabel*>(t.w))
        l->setText(Tr(t.text));
      else if (auto* b = qobject_cast<QAbstractButton*>(t.w))
        b->setText(Tr(t.text));
    }
    if (t.hint != nullptr) t.w->setToolTip(Tr(t.hint));
  }
  // Captions size themselves to their text, as they stand in the design.
  for (QWidget* w :
       std::initializer_list<QWidget*>{Label1, Label2, Label3, Label30, Label31, Label32,
                                       cbAdvanced, cbAutoReset, Label29, Label28})
    w->adjustSize();
  // The front panel's captions end where their Korean texts end, next to their controls, in
  // whatever language they show.
  for (const Text& t : texts) {
    auto* l = qobject_cast<CaptionLabel*>(t.w);
    if (l == nullptr || t.text == nullptr || l->text() == U(t.text)) continue;
    const int right = l->x() + l->fontMetrics().horizontalAdvance(U(t.text)) +
                      (l->width() - l->fontMetrics().horizontalAdvance(l->text()));
    // A longer caption never reaches the window's left edge.
    constexpr int kLeftMargin = 4;
    l->move(std::max(right - l->width(), kLeftMargin), l->y());
  }
}

void TfrMain::SetSliderQuietly(QSlider* slider, int position) {
  const QSignalBlocker block(slider);
  slider->setValue(position);
}

void TfrMain::SyncFromModel() {
  const EffectControls& c = session_.effects().Controls;
  SetSliderQuietly(tbVolume, session_.volume());
  SetSliderQuietly(tbReverb, c.reverb);
  SetSliderQuietly(tbChorus, c.chorus);
  SetSliderQuietly(tbStereo, c.stereo);
  {
    const QSignalBlocker block(cbAutoReset);
    cbAutoReset->setChecked(session_.engine().AutoResetEnabled);
  }
  btSoundFont->setText(QString::fromStdString(BareFileName(session_.fonts().CurrentFontFile)));
  Edit2->setText(QString::fromStdString(session_.deviceCaption()));
  setWindowTitle(QString::fromStdString(session_.caption()));
  effectPages_->SyncFromModel();
}

void TfrMain::ShowWarnings() {
  // A box pumps events: no tick, load or reset may start meanwhile.
  const auto scope = session_.busy().TryEnter();
  if (!scope) return;
  for (const std::string& w : session_.TakeWarnings()) messages.Warning(this, TranslateMessage(w));
}

void TfrMain::SetTrayAvailable(bool available) {
  tray_.SetAvailable(available);
  trayIcon_->setVisible(available);
}

void TfrMain::HideWindow() {
  if (tray_.HideWindow() == TrayModel::Hide::IntoTray)
    hide();  // only the tray icon shows
  else
    showMinimized();  // without a tray the taskbar is the way back
}

void TfrMain::ShowAtStart() {
  if (!session_.state().StartHidden)
    show();
  else
    HideWindow();
}

void TfrMain::changeEvent(QEvent* event) {
  // Brought back from the taskbar: a tray that appears later leaves it where it is.
  if (event->type() == QEvent::WindowStateChange && !isMinimized() && isVisible())
    tray_.WindowShown();
  QWidget::changeEvent(event);
}

void TfrMain::WmInit() {
  if (initialised_) return;
  initialised_ = true;
  ShowWarnings();  // from the window's creation (no MIDI device)
  session_.Init();
  unsetCursor();
  openFileName_ = QString::fromStdString(session_.fonts().CurrentFontFile);
  btASIO->setText(U("JACK"));
  btASIO->setVisible(session_.lowLatencyButton());
  SyncFromModel();
  WmSysEx();
  ShowWarnings();
}

void TfrMain::WmSysEx() {
  delayNews_ = false;
  session_.DrainNotifications();
  if (delayNews_) effectPages_->SyncFromModel();
  delayNews_ = false;
}

void TfrMain::Timer1Timer() {
  if (closePending_ && !session_.busy().busy()) {
    closePending_ = false;
    close();
    return;
  }
  if (const TrayModel::Tick t = tray_.OnTimer(); t.showIcon) {
    trayIcon_->show();
    if (t.moveIntoTray) hide();
  }
  delayNews_ = false;
  if (!session_.Tick()) return;  // other work is running
  if (delayNews_) effectPages_->SyncFromModel();
  delayNews_ = false;
  setWindowTitle(QString::fromStdString(session_.caption()));
  Edit2->setText(QString::fromStdString(session_.deviceCaption()));
  if (cbAdvanced->isChecked()) {
    Label28->setText(QString::fromStdString(
        session_.LoadedSamplesText(QLocale().groupSeparator().toStdString())));
    Label28->adjustSize();
  }
  if (auto voices = session_.VoiceCountText()) lbPoly->setText(QString::fromStdString(*voices));
  ShowWarnings();
}

void TfrMain::tbVolumeChange(int position) { session_.SetVolume(position); }

void TfrMain::btHideClick() { HideWindow(); }

void TfrMain::TrayIcon1Click() {
  tray_.WindowShown();
  showNormal();
  raise();
  activateWindow();
}

void TfrMain::btExitClick() { close(); }

void TfrMain::WmSecondStart() {
  if (session_.instance == nullptr) return;
  for (InstanceRequest& r : session_.instance->Poll(true, shutDown() || closePending_))
    secondStarts_.push_back(std::move(r));
  ServeSecondStarts();
}

void TfrMain::ServeSecondStarts() {
  if (secondStarts_.empty() || shutDown()) return;
  // Before the deferred start-up, or while a load or a box holds the session, it waits.
  if (!initialised_ || session_.busy().busy()) {
    if (!secondStartRetry_) {
      secondStartRetry_ = true;
      QTimer::singleShot(200, this, [this] {
        secondStartRetry_ = false;
        ServeSecondStarts();
      });
    }
    return;
  }
  for (const InstanceRequest& r : std::exchange(secondStarts_, {})) {
    if (r.show) {
      // Wayland brings a window forward only with the asking start's activation token, which
      // Qt reads from the environment when the window is activated.
      if (!r.activationToken.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(r.activationToken));
      TrayIcon1Click();
      std::fprintf(stderr, "tavik: shown for a second start\n");
    }
    if (!r.fontFile.empty()) WmDropFiles({QString::fromStdString(r.fontFile)});
  }
}

void TfrMain::StopRequested(StopCause cause) {
  if (stopCause_ == StopCause::UserExit) stopCause_ = cause;
  messages.unattended = true;
  // An information box (OK alone) is answered for the user, and so is the failed save's
  // question (the answer no longer counts); other questions stay.
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box != nullptr && box->standardButtons() == QMessageBox::Ok)
    box->done(QMessageBox::Ok);
  else if (box != nullptr && box->objectName() == MessageBoxes::kSaveFailedBoxName)
    box->done(QMessageBox::Cancel);
  close();
}

void TfrMain::cbAdvancedClick() {
  const bool on = cbAdvanced->isChecked();
  effectPages_->setVisible(on);
  setFixedSize(kMainClientWidth, on ? kMainUnfoldedHeight : kMainFoldedHeight);
}

void TfrMain::cbAutoResetClick() { session_.SetAutoReset(cbAutoReset->isChecked()); }

void TfrMain::btResetClick() {
  session_.Reset();
  btSoundFont->setText(QString::fromStdString(BareFileName(session_.fonts().CurrentFontFile)));
  ShowWarnings();
}

bool TfrMain::LoadSoundFont(const QString& fileName) {
  if (!session_.LoadSoundFont(fileName.toStdString())) return false;
  btSoundFont->setText(QString::fromStdString(BareFileName(session_.fonts().CurrentFontFile)));
  ShowWarnings();
  return true;
}

void TfrMain::btSFontClick() {
  // Opens where the current file is, else in the current directory.
  const QString start = openFileName_.isEmpty() ? QStringLiteral(".") : openFileName_;
  const QString file =
      QFileDialog::getOpenFileName(this, Tr("사운드 폰트 열기"), start,
                                   U("*.sf2;*.sfg (*.sf2 *.sfg);;Sound Font Files(*.sf2) (*.sf2);;"
                                     "Sound Font Group Files(*.sfg) (*.sfg)"));
  if (file.isEmpty()) return;
  openFileName_ = file;
  LoadSoundFont(file);
}

void TfrMain::WmDropFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  const QString first = files.front();
  if (!IsSoundFontFileName(first.toStdString())) return;
  openFileName_ = first;
  LoadSoundFont(first);
}

void TfrMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrMain::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  event->acceptProposedAction();
  WmDropFiles(files);
}

void TfrMain::btSoundFontClick() {
  if (hooks.showSoundFontEditor) hooks.showSoundFontEditor();
}

void TfrMain::btDeviceClick() {
  if (hooks.runDeviceDialog) hooks.runDeviceDialog();
  Edit2->setText(QString::fromStdString(session_.deviceCaption()));
}

void TfrMain::btDrumClick() {
  if (hooks.runDrumDialog) hooks.runDrumDialog();
}

void TfrMain::btASIOClick() {
  if (hooks.runJackDialog) hooks.runJackDialog();
}

void TfrMain::btSetupClick() {
  if (hooks.showConfig) hooks.showConfig();
}

void TfrMain::Button1Click() {
  std::string error;
  if (!ExportNrpnList(kNrpnListFile, &error)) messages.Error(this, QString::fromStdString(error));
}

void TfrMain::RequestRestart() {
  restartRequested_ = true;
  close();
}

RestartCommand TfrMain::restartCommand() const {
  return MakeRestartCommand(argv0_, session_.settingsPathGiven(), session_.state().SettingsPath);
}

bool TfrMain::shutDown() const { return session_.closed(); }

TfrMain::CloseResult TfrMain::FormClose() {
  if (session_.closed()) return CloseResult::Closed;
  // A close that arrives while a load or a box pumps events waits until that work is over; a
  // soundfont load stops for it at once.
  const auto scope = session_.busy().TryEnter();
  if (!scope) {
    closePending_ = true;
    session_.fonts().StopLoading();
    return CloseResult::KeepOpen;
  }
  ShutdownActions actions;
  actions.cause = [this] { return stopCause_; };
  actions.closeGroupEditor = hooks.closeSoundFontEditor;
  actions.save = [this](std::string* error) { return session_.Close(error); };
  actions.askSaveFailed = [this](const std::string& error) {
    return messages.AskSaveFailed(this, QString::fromStdString(error));
  };
  const ShutdownResult result = RunShutdown(actions, restartRequested_);
  const ShutdownStep& step = result.step;
  const std::string& error = result.error;
  restartRequested_ = result.restart;
  if (step.action == ShutdownStep::Action::KeepRunning) {
    session_.fonts().StopLoading(false);  // the run goes on: later loads load
    return CloseResult::KeepOpen;
  }

  if (step.sayReadOnly) messages.Warning(this, TranslateMessage(session_.ReadOnlyMessage()));
  if (step.reportFailure) ReportFailedSave(error);
  session_.CloseWithoutSaving();  // when the save failed and nobody will try again
  exitStatus_ = step.exitStatus;
  Timer1->stop();
  notifyTimer->stop();
  trayIcon_->hide();
  return step.reportFailure && isVisible() ? CloseResult::ClosedAfterNotice : CloseResult::Closed;
}

void TfrMain::ReportFailedSave(const std::string& error) {
  std::fprintf(stderr, "tavik: %s\n", error.c_str());
  // Shown without waiting for it; the program ends a few seconds later all the same.
  if (isVisible()) messages.Notice(this, QString::fromStdString(error));
}

void TfrMain::closeEvent(QCloseEvent* event) {
  switch (FormClose()) {
    case CloseResult::KeepOpen:
      event->ignore();
      return;
    case CloseResult::Closed:
      event->accept();
      emit closed();
      return;
    case CloseResult::ClosedAfterNotice:
      event->accept();
      QTimer::singleShot(failedSaveNoticeMs, this, [this] { emit closed(); });
      return;
  }
}

}  // namespace tavik
