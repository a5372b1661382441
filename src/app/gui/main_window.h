// TfrMain: the main window. Device, soundfont, master volume and the global reverb, chorus and
// stereo sliders in front; the effect pages, the loaded-sample counter and the settings and JACK
// buttons on the advanced panel below; a tray icon; the 500 ms timer; dropped soundfonts; and
// the shut-down when it closes. The work itself is the Session's: the window holds the controls
// and hands their changes over.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/gui/main_window_hooks.h"
#include "app/gui/message_boxes.h"
#include "app/gui/window_font_ui.h"
#include "app/restart.h"
#include "app/single_instance.h"
#include "app/tray_model.h"

class QAction;
class QCheckBox;
class QFrame;
class QFont;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSystemTrayIcon;

namespace tavik {

class CaptionLabel;
class ChannelsWindow;
class EffectPages;
class Session;

class TfrMain : public QWidget {
  Q_OBJECT
 public:
  // The session has run its Create (the command line and the settings); the window shows what
  // it holds and posts itself the deferred start-up (WmInit), which runs once the event loop
  // does. argv0 is the program name a restart starts with.
  explicit TfrMain(Session& session, const std::string& argv0 = "tavik", QWidget* parent = nullptr);
  ~TfrMain() override;

  MainWindowHooks hooks;  // filled by the program; empty hooks do nothing
  MessageBoxes messages;  // every box of the main window and the loading
  WindowFontUi& fontUi() { return *fontUi_; }
  EffectPages* effectPages() const { return effectPages_; }
  QSystemTrayIcon* trayIcon() const { return trayIcon_; }
  Session& session() { return session_; }

  // Where no tray exists, hiding minimises instead. The model asks the desktop at start and on
  // each tick until a tray appears (tests fake its probe); SetTrayAvailable fixes the answer.
  TrayModel& tray() { return tray_; }
  void SetTrayAvailable(bool available);
  bool trayAvailable() const { return tray_.available(); }
  // Shows the window as the run starts: normally, or (/H) hidden in the tray, or minimised when
  // there is no tray.
  void ShowAtStart();

  // For the configuration dialog's "재실행": sets RestartRequested and closes the window; the
  // program starts again once this run has shut down.
  void RequestRestart();
  bool RestartRequested() const { return restartRequested_; }
  // What the restart runs (only meaningful with RestartRequested).
  RestartCommand restartCommand() const;
  // True once the shut-down has run (the settings were saved, or not, and everything closed).
  bool shutDown() const;
  // The program's exit status as the shut-down decided it: 1 after a failed save that a stop
  // signal or the session's end could not wait for.
  int exitStatus() const { return exitStatus_; }
  // How long the notice of such a failure stays up before the program ends.
  int failedSaveNoticeMs = 3000;

  // Loads a soundfont or group as the current one (the change button, a dropped file); false
  // when other work was running and nothing was loaded.
  bool LoadSoundFont(const QString& fileName);

  // Handlers (public so the program and tests can run them as the events would).
  void WmInit();
  void Timer1Timer();
  void WmSysEx();  // drains the engine's notifications
  void tbVolumeChange(int position);
  void btHideClick();
  void TrayIcon1Click();
  void btExitClick();
  // SIGINT, SIGTERM (cause Signal) and the desktop session's end (SessionEnd): closes the
  // window as its exit button does, but nobody is asked: a warning box of work in progress and
  // the failed save's question are answered (later warnings go to standard error), and a save
  // that fails is reported and ends the program with status 1 (NextShutdownStep).
  void StopRequested(StopCause cause = StopCause::Signal);
  void cbAdvancedClick();
  void cbAutoResetClick();
  void btResetClick();
  void btSFontClick();
  void btSoundFontClick();
  void btDeviceClick();
  void btDrumClick();
  void btASIOClick();
  void btSetupClick();
  void Button1Click();
  // The channels window ("채널": F4, the window's context menu, the tray's menu): made on first
  // use, then shown and raised.
  void ShowChannels();
  ChannelsWindow* channelsWindow() const { return channelsWindow_; }
  // Files dropped on the window: only the first counts, only a .sf2 or .sfg is loaded.
  void WmDropFiles(const QStringList& files);
  // Shows the controls' values from the session and the effect unit, without running handlers.
  void SyncFromModel();
  // A second start with this settings file knocks on the instance socket: it is answered at once
  // (as shutting down once the close began), and its request (show the window, load a font file
  // as a dropped one) runs once no other work does.
  void WmSecondStart();

 signals:
  // The shut-down ran and the window closed: the program ends its event loop.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void SetMainTexts();
  void ShowWarnings();
  void HideWindow();  // into the tray, or minimised without one
  enum class CloseResult { KeepOpen, Closed, ClosedAfterNotice };
  CloseResult FormClose();
  void ReportFailedSave(const std::string& error);
  void SetSliderQuietly(QSlider* slider, int position);
  void ServeSecondStarts();

  Session& session_;
  std::string argv0_;
  std::unique_ptr<WindowFontUi> fontUi_;
  TrayModel tray_;
  bool restartRequested_ = false;
  bool closePending_ = false;  // a close arrived while other work ran: retried by the timer
  StopCause stopCause_ = StopCause::UserExit;
  int exitStatus_ = 0;
  bool initialised_ = false;
  bool delayNews_ = false;  // the engine reported delay changes since the pages were refreshed
  QString openFileName_;    // OpenDialog1's file name
  std::vector<InstanceRequest> secondStarts_;  // answered, not yet served
  bool secondStartRetry_ = false;              // a retry of ServeSecondStarts is scheduled

 public:
  // Controls, named as their objectName.
  QWidget* pnTop = nullptr;
  CaptionLabel* Label1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* btDevice = nullptr;
  CaptionLabel* Label2 = nullptr;
  QPushButton* btSoundFont = nullptr;
  QPushButton* btSFont = nullptr;
  CaptionLabel* Label3 = nullptr;
  QSlider* tbVolume = nullptr;
  QPushButton* btDrum = nullptr;
  CaptionLabel* Label32 = nullptr;
  QSlider* tbStereo = nullptr;
  QPushButton* btReset = nullptr;
  CaptionLabel* Label30 = nullptr;
  QSlider* tbReverb = nullptr;
  QPushButton* btExit = nullptr;
  CaptionLabel* Label31 = nullptr;
  QSlider* tbChorus = nullptr;
  QFrame* Bevel1 = nullptr;
  QFrame* Shape1 = nullptr;
  QLabel* lbPoly = nullptr;
  QCheckBox* cbAdvanced = nullptr;
  QCheckBox* cbAutoReset = nullptr;
  QPushButton* btHide = nullptr;
  QFrame* pnAdvanced = nullptr;
  EffectPages* effectPages_ = nullptr;  // pcEffect
  QLabel* Label29 = nullptr;
  QLabel* Label28 = nullptr;
  QPushButton* btASIO = nullptr;
  QPushButton* btSetup = nullptr;
  QPushButton* Button1 = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* notifyTimer = nullptr;         // drains the engine's notifications between ticks
  QSystemTrayIcon* trayIcon_ = nullptr;  // TrayIcon1
  QAction* channelsAction = nullptr;     // F4; in the context menu and the tray's menu
  ChannelsWindow* channelsWindow_ = nullptr;
};

// Maps the windows' fonts ("굴림", "MS Sans Serif") to installed ones; returns "굴림" 12 px.
QFont InstallWindowFonts();
// The program's icon (data/tavik.svg beside the executable, else in the source tree).
QIcon TavikIcon();

}  // namespace tavik
