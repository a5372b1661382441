#include "app/gui/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "app/gui/caption_label.h"
#include "app/gui/effect_pages.h"
#include "app/gui/install_sfg.h"
#include "app/session.h"
#include "audio/recording_synth.h"
#include "common/fake_midi_system.h"
#include "common/quiet_output.h"
#include "common/temp_dir.h"
#include "soundfont/gui/sfg_window.h"

namespace tavik {
namespace {

using testing::QuietOutput;

using testing::FakeMidiSystem;

struct Box {
  QMessageBox::Icon icon;
  QString caption, text;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    synth.AddFont(dir / "gm.sf2", {{{0, "Piano"}, {32768, "Standard"}}});
    synth.AddFont(dir / "other.sf2", {{{0, "Organ"}}});
    midi.sources = {"Keyboard:out"};
    test::WriteBytes(ini(), settings());
  }
  std::string ini() const { return dir / "t.ini"; }
  std::string settings() const {
    return "[KVS]\r\nVersion=1.6.9\r\nVolume=20\r\nSoundFont=" + (dir / "gm.sf2") + "\r\n";
  }

  // The program's start: session created, window built, deferred start-up run.
  TfrMain& Start(std::vector<std::string> args = {}) {
    if (args.empty()) args = {"--ini=" + ini()};
    StartupEnvironment env;
    env.Args = std::move(args);
    env.ExecutableDir = dir.path();
    env.CurrentDir = dir.path();
    env.SetNice = [](int) {};
    // A run without --ini writes the settings under the test's folder, never the user's own.
    env.Env = [this](const char* name) -> const char* {
      if (std::string(name) == "XDG_CONFIG_HOME") return configHome.c_str();
      if (std::string(name) == "HOME") return homeDir.c_str();
      return nullptr;
    };
    session = std::make_unique<Session>(synth, audio, midi, nullptr);
    EXPECT_TRUE(session->Create(env));
    session->fonts().unmuteDelayMs = 0;
    window = std::make_unique<TfrMain>(*session, "/usr/bin/tavik");
    window->messages.show = [this](QWidget*, QMessageBox::Icon icon, const QString& caption,
                                   const QString& text, QMessageBox::StandardButtons) {
      boxes.push_back({icon, caption, text});
      return QMessageBox::Ok;
    };
    window->WmInit();
    return *window;
  }
  template <class T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  int CountEvents(std::uint32_t event) {
    int n = 0;
    for (const RecordedEvent& e : synth.Events()) n += e.event == event;
    return n;
  }
  void TearDown() override {
    window.reset();
    session.reset();
  }

  test::TempDir dir;
  const std::string configHome = dir / "config";
  const std::string homeDir = dir.path();
  RecordingSynth synth;
  QuietOutput audio;
  FakeMidiSystem midi;
  std::unique_ptr<Session> session;
  std::unique_ptr<TfrMain> window;
  std::vector<Box> boxes;
};

TEST_F(MainWindowTest, ControlsByNameWithPlaceTextAndFolding) {
  TfrMain& w = Start();
  struct Row {
    const char* name;
    QRect geometry;  // width and height 0: sized by its text
    const char* text;
    const char* hint;
  };
  const Row rows[] = {
      {"Label1", {15, 12, 0, 0}, "미디 입력 장치", "미디신호를 입력받을 장치를 선택합니다."},
      {"Edit2", {101, 8, 193, 21}, "Keyboard:out", ""},
      {"btDevice", {303, 7, 67, 23}, "장치변경", "미디신호를 입력받을 장치를 선택합니다."},
      {"Label2", {32, 40, 0, 0}, "사운드 폰트", "음원으로 사용할 SF2  사운드폰트를 선택합니다."},
      {"btSoundFont",
       {101, 35, 193, 23},
       "gm.sf2",
       "사운드폰트의 악기를 조회하고 그룹을 편집합니다."},
      {"btSFont", {303, 35, 67, 23}, "폰트변경", "음원으로 사용할 SF2  사운드폰트를 선택합니다."},
      {"Label3", {18, 67, 0, 0}, "마스터 볼륨", "믹싱 볼륨 레벨을 설정합니다"},
      {"tbVolume", {94, 63, 207, 24}, nullptr, nullptr},
      {"btDrum",
       {303, 66, 67, 25},
       "드럼채널",
       "드럼 채널을 선택하고 드럼의 볼륨과 음색을 설정합니다."},
      {"Label32", {10, 97, 0, 0}, "스테레오 확장", "스테레오 분리감을 증가시킵니다."},
      {"tbStereo", {94, 93, 207, 24}, nullptr, ""},
      {"btReset", {303, 97, 67, 49}, "리셋", nullptr},
      {"Label30", {19, 126, 0, 0}, "리버브 증가", nullptr},
      {"tbReverb", {94, 122, 207, 24}, nullptr, ""},
      {"btExit", {303, 151, 67, 25}, "종료", ""},
      {"Label31", {21, 156, 0, 0}, "코러스 증가", nullptr},
      {"tbChorus", {94, 152, 207, 24}, nullptr, ""},
      {"Bevel1", {8, 181, 287, 26}, nullptr, nullptr},
      {"Shape1", {15, 185, 35, 17}, nullptr, nullptr},
      {"lbPoly", {19, 187, 24, 13}, "0", "동시발음수"},
      {"cbAdvanced", {101, 185, 0, 0}, "고급 설정", "리버브, 코러스의 세부 설정을  합니다."},
      {"cbAutoReset", {214, 185, 0, 0}, "자동 리셋", nullptr},
      {"btHide", {303, 181, 67, 25}, "감추기", "트레이로 감춥니다."},
      {"pcEffect", {8, 9, 362, 217}, nullptr, nullptr},
      {"Label29", {8, 241, 0, 0}, "로딩된 샘플", nullptr},
      {"Label28", {88, 241, 0, 0}, "0 Bytes", nullptr},
      {"btASIO", {251, 236, 37, 19}, "JACK", nullptr},
      {"btSetup", {297, 233, 73, 25}, "환경설정", nullptr},
      {"Button1", {160, 232, 75, 25}, "Button1", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget* c = Find<QWidget>(r.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pos(), r.geometry.topLeft());
    if (r.geometry.width() > 0) {
      EXPECT_EQ(c->size(), r.geometry.size());
    }
    if (r.text != nullptr) {
      const QString text = qobject_cast<QLabel*>(c) ? qobject_cast<QLabel*>(c)->text()
                           : qobject_cast<QAbstractButton*>(c)
                               ? qobject_cast<QAbstractButton*>(c)->text()
                               : qobject_cast<QLineEdit*>(c)->text();
      EXPECT_EQ(text, QString::fromUtf8(r.text));
    }
    if (r.hint != nullptr) {
      EXPECT_EQ(c->toolTip(), QString::fromUtf8(r.hint));
    }
  }
  EXPECT_EQ(Find<QWidget>("pnTop")->geometry(), QRect(1, 0, 370, 217));
  EXPECT_EQ(Find<QWidget>("pnAdvanced")->geometry(), QRect(1, 210, 370, 259));
  EXPECT_EQ(Find<QWidget>("pcEffect"), w.effectPages());
  EXPECT_FALSE(Find<QWidget>("btASIO")->isVisibleTo(&w));  // default output
  EXPECT_FALSE(Find<QWidget>("Button1")->isVisibleTo(&w));
  EXPECT_EQ(w.trayIcon()->toolTip(), "Tavik");

  auto* volume = Find<QSlider>("tbVolume");
  EXPECT_EQ(volume->maximum(), 32);
  EXPECT_EQ(volume->value(), 20);  // from the settings
  EXPECT_EQ(QFontInfo(w.font()).family(), "NanumGothic");
  EXPECT_EQ(w.font().pixelSize(), 12);
  EXPECT_EQ(Find<QWidget>("lbPoly")->font().pixelSize(), 11);
  EXPECT_NE(w.cursor().shape(), Qt::WaitCursor);  // the audio has started

  // Folded, unfolded, folded: the client height and the pages follow the box; never resizable.
  w.show();
  auto* advanced = Find<QCheckBox>("cbAdvanced");
  for (int height : {215, 476, 215}) {
    SCOPED_TRACE(height);
    EXPECT_EQ(w.size(), QSize(380, height));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.effectPages()->isVisible(), height == 476);
    QTest::mouseClick(advanced, Qt::LeftButton);
  }
}

TEST_F(MainWindowTest, SlidersReachTheEngine) {
  TfrMain& w = Start();
  w.Timer1Timer();  // the start-up's pending effects go out first
  synth.Clear();

  auto* volume = Find<QSlider>("tbVolume");
  volume->setValue(5);
  synth.Clear();
  volume->setValue(20);
  EXPECT_EQ(session->engine().MasterScale.load(), 80);
  // (SysEx volume 127 + 1) x 80 - 1
  EXPECT_EQ(synth.Events(), (std::vector<RecordedEvent>{{0, kEventMasterVolume, 10239}}));
  w.WmSysEx();  // the engine's news rewrites the slider's hint
  EXPECT_EQ(volume->toolTip(), "Master:(62%) SysEx:(100%)");

  // Three moves of an effect slider within one tick: one event, with the last position.
  synth.Clear();
  for (int v : {40, 50, 60}) session->effects().TrackBarChange(kFxReverbLevel, v);
  EXPECT_EQ(CountEvents(EffectEventTable[kFxReverbLevel]), 0);
  w.Timer1Timer();
  auto events = synth.Events();
  ASSERT_EQ(CountEvents(EffectEventTable[kFxReverbLevel]), 1);
  for (const RecordedEvent& e : events) {
    if (e.event == EffectEventTable[kFxReverbLevel]) {
      EXPECT_EQ(e.param, 60u);
    }
  }

  // The front panel's global sliders go to the effect unit's handlers.
  Find<QSlider>("tbReverb")->setValue(10);
  Find<QSlider>("tbStereo")->setValue(24);
  EXPECT_EQ(session->engine().GlobalReverbAdd, 40);
  EXPECT_EQ(session->effects().Controls.stereo, 24);
  // A preset or the settings moving the model move the sliders without running a handler.
  session->effects().Controls.chorus = 7;
  synth.Clear();
  session->effects().ControlsChanged();
  EXPECT_EQ(Find<QSlider>("tbChorus")->value(), 7);
  EXPECT_EQ(CountEvents(kEventChorus), 0);
}

TEST_F(MainWindowTest, LabelClicksFocusAndDoubleClicksSetTheTagValue) {
  TfrMain& w = Start();
  struct Row {
    const char* label;
    const char* slider;
    int expected;
  };
  for (const Row& r : {Row{"Label3", "tbVolume", 26}, Row{"Label30", "tbReverb", 0},
                       Row{"Label31", "tbChorus", 0}, Row{"Label32", "tbStereo", 0}}) {
    SCOPED_TRACE(r.label);
    auto* slider = Find<QSlider>(r.slider);
    slider->setValue(12);
    QTest::mouseDClick(Find<QWidget>(r.label), Qt::LeftButton);
    EXPECT_EQ(slider->value(), r.expected);
  }
  EXPECT_EQ(session->engine().MasterScale.load(), 104);  // the volume handler ran
  EXPECT_EQ(session->engine().GlobalChorusAdd, 0);

  // A disabled label takes no double click.
  auto* volume = Find<QSlider>("tbVolume");
  volume->setValue(5);
  Find<QWidget>("Label3")->setEnabled(false);
  QTest::mouseDClick(Find<QWidget>("Label3"), Qt::LeftButton);
  EXPECT_EQ(volume->value(), 5);

  // Clicks lead to the focus control; the device and font labels have no double-click value.
  auto* label2 = Find<CaptionLabel>("Label2");
  EXPECT_FALSE(label2->tag().has_value());
  EXPECT_EQ(label2->focusControl(), Find<QWidget>("btSFont"));
  EXPECT_EQ(Find<CaptionLabel>("Label1")->focusControl(), Find<QWidget>("btDevice"));
  w.show();
  QApplication::setActiveWindow(&w);
  label2->LabelClick();
  EXPECT_TRUE(Find<QWidget>("btSFont")->hasFocus());
}

TEST_F(MainWindowTest, DroppedSoundfontLoadsAndOtherFilesDoNothing) {
  TfrMain& w = Start();
  auto drop = [&](QStringList files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files)
      urls << QUrl::fromLocalFile(QString::fromStdString(dir / f.toStdString()));
    mime->setUrls(urls);
    // As the desktop delivers it: the drag enters, then drops.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
    delete mime;
  };
  struct Row {
    QStringList files;
    std::string loaded;  // CurrentFontFile afterwards
  };
  const Row rows[] = {
      {{"notes.txt"}, "gm.sf2"},
      {{"other.sf2", "gm.sf2"}, "other.sf2"},  // only the first counts
      {{"readme.sf2.txt", "gm.sf2"}, "other.sf2"},
      {{"GM.SFG"}, "other.sf2"},  // a group that is not there: warned, nothing changes
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.files.join(",").toStdString());
    drop(r.files);
    EXPECT_EQ(session->fonts().CurrentFontFile, dir / r.loaded);
    EXPECT_EQ(Find<QPushButton>("btSoundFont")->text().toStdString(), r.loaded);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Tavik");
  EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(boxes[0].text.contains("GM.SFG"));
}

TEST_F(MainWindowTest, HideAndShowWithAndWithoutATray) {
  for (bool tray : {true, false}) {
    SCOPED_TRACE(tray);
    TfrMain& w = Start();
    w.SetTrayAvailable(tray);
    w.show();
    QTest::mouseClick(Find<QWidget>("btHide"), Qt::LeftButton);
    EXPECT_EQ(w.isVisible(), !tray);  // without a tray the window is only minimised
    EXPECT_EQ(w.isMinimized(), !tray);
    emit w.trayIcon()->activated(QSystemTrayIcon::DoubleClick);  // does nothing
    EXPECT_EQ(w.isVisible(), !tray);
    emit w.trayIcon()->activated(QSystemTrayIcon::Context);  // right click: back
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    // /H: hidden in the tray, or minimised where there is none.
    w.hide();
    session->state().StartHidden = true;
    w.ShowAtStart();
    EXPECT_EQ(w.isVisible(), !tray);
    EXPECT_EQ(w.isMinimized(), !tray);
    window.reset();
    session.reset();
  }
}

// A login autostart with -H before the panel is up: no tray at start, so the window is only
// minimised; the tray that comes up later is seen on a tick, gets the icon and takes the window,
// unless the user brought it back meanwhile.
TEST_F(MainWindowTest, ATrayThatAppearsAfterStartTakesTheMinimisedWindow) {
  struct Row {
    const char* what;
    bool restoredFirst;
    bool hiddenAfter;
  };
  for (const Row& r : {Row{"minimised for want of a tray", false, true},
                       Row{"brought back from the taskbar", true, false}}) {
    SCOPED_TRACE(r.what);
    bool tray = false;
    TfrMain& w = Start({"--ini=" + ini(), "-H"});
    w.tray().probe = [&] { return tray; };
    w.tray().Probe();
    w.ShowAtStart();
    EXPECT_TRUE(w.isMinimized());
    EXPECT_FALSE(w.trayIcon()->isVisible());
    w.Timer1Timer();  // still no tray
    EXPECT_TRUE(w.isMinimized());
    if (r.restoredFirst) w.showNormal();
    tray = true;
    w.Timer1Timer();
    EXPECT_TRUE(w.trayIcon()->isVisible());
    EXPECT_EQ(w.isVisible(), !r.hiddenAfter);
    // From now on "감추기" hides into the tray, and a click on the icon brings the window back.
    emit w.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(Find<QWidget>("btHide"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    window.reset();
    session.reset();
  }
}

// The group editor's "Yes, save" at the user's own Exit fails: the exit stops, the program, the
// group file and the changes all stay; answering "No" afterwards lets the run end.
TEST_F(MainWindowTest, AFailedGroupSaveAtExitStopsTheExit) {
  // A name so long that the file written beside it for the replacement cannot be made (the
  // save fails even for root), while the group file itself is there.
  const std::string group = dir / (std::string(250, 'g') + ".sfg");
  const std::string text =
      "[SFG]\r\n[SoundFont]\r\nfilename=" + (dir / "gm.sf2") + "\r\nvolume=100\r\n\r\n";
  test::WriteBytes(group, text);
  test::WriteBytes(dir / "gm.sf2",
                   "");  // a group's fonts must be there (the fake synth reads none)
  TfrMain& w = Start();
  TfrSfg* editor = InstallSoundFontEditor(w.hooks, *session, &w);
  w.fontUi().fontsLoaded = [editor] { editor->FontsLoaded(); };
  ASSERT_TRUE(w.LoadSoundFont(QString::fromStdString(group)));
  bool save = true;
  int asked = 0;
  editor->askYesNo = [&](const QString&) {
    ++asked;
    return save;
  };
  ASSERT_TRUE(editor->model().SetFontVolume(0, 50));
  w.show();
  editor->show();
  boxes.clear();
  QTest::mouseClick(Find<QWidget>("btExit"), Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(w.shutDown());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(midi.open);
  EXPECT_TRUE(session->fonts().GroupModified);
  EXPECT_EQ(session->fonts().FontList().at(0).FontVolume, 50);
  EXPECT_EQ(test::ReadBytes(group), text);
  ASSERT_EQ(boxes.size(), 1u);  // the failure, naming the group file
  EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(std::string(250, 'g'))));

  save = false;
  QTest::mouseClick(Find<QWidget>("btExit"), Qt::LeftButton);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(w.shutDown());
  EXPECT_EQ(test::ReadBytes(group), text);
}

// The loaded-sample caption groups the digits with the locale's thousands separator.
TEST_F(MainWindowTest, LoadedBytesUseTheLocalesThousandsSeparator) {
  RecordingSynth::FakeFont big{{{0, "Piano"}}, 1234567};
  synth.AddFont(dir / "gm.sf2", big);
  struct Row {
    QLocale locale;
    const char* text;
  };
  const QLocale before;
  for (const Row& r : {Row{QLocale(QLocale::German, QLocale::Germany), "1.234.567 Bytes"},
                       Row{QLocale(QLocale::English, QLocale::UnitedStates), "1,234,567 Bytes"}}) {
    SCOPED_TRACE(r.text);
    QLocale::setDefault(r.locale);
    TfrMain& w = Start();
    ASSERT_EQ(session->fonts().LoadPresetSamples(0, 0, true), 0);  // the piano's samples
    Find<QCheckBox>("cbAdvanced")->click();
    w.Timer1Timer();
    EXPECT_EQ(Find<QLabel>("Label28")->text(), QString::fromUtf8(r.text));
    window.reset();
    session.reset();
  }
  QLocale::setDefault(before);
}

// The user's own exit with settings that cannot be written: the question offers to try again
// (the user may have freed the disk meanwhile) or to quit without saving; closing it keeps the
// program running with everything open, as before the exit.
TEST_F(MainWindowTest, FailedSaveAtExitAsksToTryAgainOrQuitWithoutSaving) {
  using B = QMessageBox::StandardButton;
  struct Row {
    std::vector<B> answers;  // to the questions, in order; the last one fixes the file first
    bool fixBeforeLast;
    bool ends, saved;
  };
  const Row rows[] = {
      {{B::Cancel}, false, false, false},
      {{B::Retry, B::Cancel}, false, false, false},
      {{B::Retry, B::Retry}, true, true, true},
      {{B::Discard}, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(&r - rows));
    TfrMain& w = Start();
    QSignalSpy closed(&w, &TfrMain::closed);
    int editorClosed = 0;
    w.hooks.closeSoundFontEditor = [&] { return ++editorClosed > 0; };
    w.show();
    // A folder in place of the settings file: the write fails even for root.
    std::filesystem::remove(ini());
    std::filesystem::create_directory(ini());
    std::size_t asked = 0;
    QString question;
    w.messages.show = [&](QWidget*, QMessageBox::Icon icon, const QString& caption,
                          const QString& text, QMessageBox::StandardButtons buttons) {
      EXPECT_EQ(icon, QMessageBox::Critical);
      EXPECT_EQ(caption, "Tavik");
      EXPECT_EQ(buttons, QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel);
      question = text;
      const B answer = r.answers.at(asked++);
      if (asked == r.answers.size() && r.fixBeforeLast) std::filesystem::remove(ini());
      return answer;
    };
    QTest::mouseClick(Find<QWidget>("btExit"), Qt::LeftButton);
    EXPECT_EQ(asked, r.answers.size());
    EXPECT_TRUE(question.startsWith(QString::fromStdString("Unable to write to " + ini())))
        << question.toStdString();
    EXPECT_EQ(editorClosed, 1);
    EXPECT_EQ(w.shutDown(), r.ends);
    EXPECT_EQ(w.isVisible(), !r.ends);
    EXPECT_EQ(midi.open, !r.ends);
    EXPECT_EQ(closed.count(), r.ends ? 1 : 0);
    EXPECT_EQ(w.exitStatus(), 0);
    EXPECT_EQ(std::filesystem::is_regular_file(ini()), r.saved);
    std::filesystem::remove_all(ini());
    if (!r.ends) {  // a later exit that can write ends the run
      QTest::mouseClick(Find<QWidget>("btExit"), Qt::LeftButton);
      EXPECT_TRUE(w.shutDown());
      EXPECT_TRUE(std::filesystem::is_regular_file(ini()));
    }
    window.reset();
    session.reset();
    test::WriteBytes(ini(), settings());
  }
}

// A stop signal or the session's end with settings that cannot be written asks nobody: the
// failure goes to standard error and to a box that does not wait, everything closes, and the
// program ends a few seconds later with status 1.
TEST_F(MainWindowTest, StopWithFailedSaveReportsAndEndsWithStatusOne) {
  for (StopCause cause : {StopCause::Signal, StopCause::SessionEnd}) {
    SCOPED_TRACE(int(cause));
    TfrMain& w = Start();
    QSignalSpy closed(&w, &TfrMain::closed);
    std::vector<QString> notices;
    w.messages.notice = [&](QWidget*, const QString&, const QString& text) {
      notices.push_back(text);
    };
    w.failedSaveNoticeMs = 200;
    w.show();
    std::filesystem::remove(ini());
    std::filesystem::create_directory(ini());
    ::testing::internal::CaptureStderr();
    w.StopRequested(cause);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tavik: Unable to write to " + ini()), std::string::npos) << err;
    EXPECT_TRUE(boxes.empty());  // nothing waits for an answer
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].toStdString(), "Unable to write to " + ini());
    EXPECT_TRUE(w.shutDown());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(midi.open);
    EXPECT_EQ(w.exitStatus(), 1);
    // The program's event loop ends once the notice has been up for a moment.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(closed.wait(10000));
    window.reset();
    session.reset();
    std::filesystem::remove_all(ini());
    test::WriteBytes(ini(), settings());
  }
}

// The failed save's question is open when SIGTERM arrives (the user clicked exit and went
// away; the desktop logs out): the question is answered, and the run ends as for the signal.
TEST_F(MainWindowTest, StopSignalAnswersTheFailedSaveQuestion) {
  TfrMain& w = Start();
  w.messages.show = nullptr;  // real modal boxes
  w.messages.notice = [](QWidget*, const QString&, const QString&) {};
  w.show();
  std::filesystem::remove(ini());
  std::filesystem::create_directory(ini());
  bool questionOpen = false;
  QTimer::singleShot(0, &w, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    questionOpen = box != nullptr && box->objectName() == MessageBoxes::kSaveFailedBoxName;
    w.StopRequested();
  });
  ::testing::internal::CaptureStderr();
  w.btExitClick();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(questionOpen);
  EXPECT_NE(err.find("Unable to write to " + ini()), std::string::npos) << err;
  EXPECT_TRUE(w.shutDown());
  EXPECT_EQ(w.exitStatus(), 1);
}

// A settings file its user made read-only is not written: said once (a box at the user's exit,
// standard error for a signal), and the run ends normally.
TEST_F(MainWindowTest, ReadOnlySettingsAreSaidOnceAndTheRunEnds) {
  for (bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "signal" : "exit button");
    const std::string old = settings();
    test::WriteBytes(ini(), old);
    ASSERT_EQ(::chmod(ini().c_str(), 0444), 0);
    TfrMain& w = Start();
    QSignalSpy closed(&w, &TfrMain::closed);
    w.show();
    w.tbVolumeChange(31);
    ::testing::internal::CaptureStderr();
    if (signal)
      w.StopRequested();
    else
      QTest::mouseClick(Find<QWidget>("btExit"), Qt::LeftButton);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string said = "설정 파일이 읽기 전용이므로 설정을 저장하지 않았습니다.\n" + ini();
    if (signal) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_NE(err.find(ini()), std::string::npos) << err;
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text.toStdString(), said);
    }
    EXPECT_TRUE(w.shutDown());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(w.exitStatus(), 0);
    EXPECT_EQ(test::ReadBytes(ini()), old);
    window.reset();
    session.reset();
    boxes.clear();
    ::chmod(ini().c_str(), 0644);
  }
}

TEST_F(MainWindowTest, CloseDuringOtherWorkWaitsUntilItIsOver) {
  TfrMain& w = Start();
  w.show();
  {
    // As while a load's message box or the loading window pumps events (SIGTERM arrives).
    const auto loading = session->busy().TryEnter();
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.shutDown());
    w.Timer1Timer();  // still busy: neither the tick's work nor the close runs
    EXPECT_FALSE(w.shutDown());
  }
  w.Timer1Timer();
  EXPECT_TRUE(w.shutDown());
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, StopSignalAnswersAWarningBoxAndCloses) {
  TfrMain& w = Start();
  w.show();
  w.messages.show = nullptr;  // real modal boxes
  // SIGTERM arrives while a load shows its warning in a modal box.
  QTimer::singleShot(0, &w, [&] { w.StopRequested(); });
  EXPECT_TRUE(w.LoadSoundFont(QString::fromStdString(dir / "missing.sf2")));
  EXPECT_FALSE(w.shutDown());  // the load was still running: the close waits for the tick
  w.Timer1Timer();
  EXPECT_TRUE(w.shutDown());
  EXPECT_FALSE(w.LoadSoundFont(QString::fromStdString(dir / "other.sf2")));  // too late now
}

// A stop signal while the loading window loads every sample (loading type 2) stops the load:
// the font playing stays, and the program ends at the next tick with its settings written.
TEST_F(MainWindowTest, StopSignalStopsALoadOfEverySample) {
  RecordingSynth::FakeFont big;
  for (int p = 0; p < 100; ++p) big.presets[p] = "P" + std::to_string(p);
  synth.AddFont(dir / "big.sf2", big);
  TfrMain& w = Start();
  w.show();
  session->engine().LoadingType = 2;
  synth.TakeCalls();
  QTimer::singleShot(0, &w, [&] { w.StopRequested(); });
  EXPECT_TRUE(w.LoadSoundFont(QString::fromStdString(dir / "big.sf2")));
  int loads = 0;
  for (const std::string& c : synth.TakeCalls()) loads += c.rfind("FontLoad ", 0) == 0;
  EXPECT_LT(loads, 100);
  EXPECT_EQ(session->fonts().CurrentFontFile, dir / "gm.sf2");
  w.Timer1Timer();
  EXPECT_TRUE(w.shutDown());
  EXPECT_NE(test::ReadBytes(ini()).find("SoundFont=" + (dir / "gm.sf2") + "\r\n"),
            std::string::npos);
}

TEST_F(MainWindowTest, RestartRunsTheProgramAgainWithOnlyTheSettingsPath) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> restartArgs;
  };
  const Row rows[] = {
      {{"--ini=" + ini(), "-A0", "-H"}, {"/usr/bin/tavik", "--ini=" + ini()}},
      {{"-A0", "/W"}, {"/usr/bin/tavik"}},
  };
  for (const Row& r : rows) {
    TfrMain& w = Start(r.args);
    w.show();
    EXPECT_FALSE(w.RestartRequested());
    w.RequestRestart();
    EXPECT_TRUE(w.RestartRequested());
    EXPECT_TRUE(w.shutDown());  // the settings were written before the restart
    EXPECT_FALSE(w.isVisible());
    const RestartCommand c = w.restartCommand();
    EXPECT_EQ(c.program, "/proc/self/exe");
    EXPECT_EQ(c.argv, r.restartArgs);
    if (r.restartArgs.size() == 1) {  // the default settings file, in the configuration folder
      EXPECT_TRUE(std::filesystem::is_regular_file(configHome + "/Tavik/Tavik.Ini"));
    }
    window.reset();
    session.reset();
  }
}

TEST_F(MainWindowTest, CaptionAndJackButtonFollowTheOutputPath) {
  struct Row {
    const char* mode;
    std::string caption;
    bool jackButton;
  };
  for (const Row& r : {Row{"-A1", "Tavik v1.6.9  (JACK Latency = 5ms)", true},
                       Row{"-A0", "Tavik v1.6.9  (Latency = 100ms)", false}}) {
    SCOPED_TRACE(r.mode);
    TfrMain& w = Start({"--ini=" + ini(), r.mode});
    w.Timer1Timer();
    EXPECT_EQ(w.windowTitle().toStdString(), r.caption);
    EXPECT_EQ(Find<QWidget>("btASIO")->isVisibleTo(&w), r.jackButton);
    EXPECT_EQ(Find<QPushButton>("btASIO")->text(), "JACK");
    window.reset();
    session.reset();
  }
}

TEST_F(MainWindowTest, StatusTextsAndButtonHooks) {
  TfrMain& w = Start();
  // The voice count is refreshed while input arrived within the automatic-reset delay.
  auto* poly = Find<QLabel>("lbPoly");
  midi.Send(0, {0x90, 60, 100});
  poly->setText("7");
  Find<QCheckBox>("cbAdvanced")->click();
  w.Timer1Timer();
  EXPECT_EQ(poly->text(), "0");
  session->engine().AutoResetCountdown = 0;
  poly->setText("7");
  w.Timer1Timer();
  EXPECT_EQ(poly->text(), "7");
  EXPECT_EQ(Find<QLabel>("Label28")->text().toStdString(), session->LoadedSamplesText());
  EXPECT_TRUE(Find<QLabel>("Label28")->text().endsWith(" Bytes"));

  int calls[5] = {};
  w.hooks.showConfig = [&] { ++calls[0]; };
  w.hooks.runDeviceDialog = [&] { ++calls[1]; };
  w.hooks.runDrumDialog = [&] { ++calls[2]; };
  w.hooks.runJackDialog = [&] { ++calls[3]; };
  w.hooks.showSoundFontEditor = [&] { ++calls[4]; };
  for (const char* b : {"btSetup", "btDevice", "btDrum", "btSoundFont"})
    Find<QPushButton>(b)->click();
  w.btASIOClick();
  for (int n : calls) EXPECT_EQ(n, 1);

  Find<QCheckBox>("cbAutoReset")->click();
  EXPECT_TRUE(session->engine().AutoResetEnabled.load());
}

}  // namespace
}  // namespace tavik
