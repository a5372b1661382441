// Every window in English: with the English translation installed, no Korean text is left on
// any widget, menu, tab, list or header, after showing and after the actions that set texts at
// run time (a tick of the main window, a font load in the group editor).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "app/gui/channels_window.h"
#include "app/gui/effect_pages.h"
#include "app/gui/install_dialogs.h"
#include "app/gui/main_window.h"
#include "app/gui/translations.h"
#include "app/language.h"
#include "app/session.h"
#include "audio/gui/jack_dialog.h"
#include "audio/recording_synth.h"
#include "common/fake_midi_system.h"
#include "common/hangul_check.h"
#include "common/quiet_output.h"
#include "common/temp_dir.h"
#include "drum/gui/drum_dialog.h"
#include "midi/gui/input_dialogs.h"
#include "settings/gui/config_dialog.h"
#include "soundfont/gui/loading_window.h"
#include "soundfont/gui/sfg_window.h"

namespace tavik {
namespace {

using testing::QuietOutput;

// Runs a whole session on a recording synth, a quiet output and a fake MIDI system. English is
// installed before the main window is built, and each test then opens further windows on top of it
// and scans their texts for Hangul.
class EnglishWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTranslations(*QCoreApplication::instance(), "en");
    // The Korean text is itself the lookup key, and Qt returns the key when it finds no
    // translation. A failure here is fatal, so the test body is skipped instead of reporting every
    // window as Korean.
    ASSERT_EQ(QCoreApplication::translate("Tavik", "취소"), "Cancel")
        << "tavik_en.qm was not found beside the test";
    // Font, preset and device names are plain ASCII, so any Hangul found comes from the interface
    // and not from the data.
    synth.AddFont(dir / "gm.sf2", {{{0, "Piano"}, {32768, "Standard"}}});
    midi.sources = {"Keyboard:out"};
    test::WriteBytes(ini(), "[KVS]\r\nVersion=1.6.9\r\nSoundFont=" + (dir / "gm.sf2") + "\r\n");
    StartupEnvironment env;
    env.Args = {"--ini=" + ini()};
    env.ExecutableDir = dir.path();
    env.CurrentDir = dir.path();
    env.SetNice = [](int) {};
    session = std::make_unique<Session>(synth, audio, midi, nullptr);
    ASSERT_TRUE(session->Create(env));
    session->fonts().unmuteDelayMs = 0;
    window = std::make_unique<TfrMain>(*session, "/usr/bin/tavik");
    // Answers Ok at once to messages sent through this hook, so none waits for a user.
    window->messages.show = [](QWidget*, QMessageBox::Icon, const QString&, const QString&,
                               QMessageBox::StandardButtons) { return QMessageBox::Ok; };
    window->WmInit();
  }
  // The window was built on *session, so it goes first. The translation belongs to the application
  // object, which outlives the fixture, so Korean is put back for the tests that follow.
  void TearDown() override {
    window.reset();
    session.reset();
    InstallTranslations(*QCoreApplication::instance(), "ko");
  }
  std::string ini() const { return dir / "t.ini"; }

  test::TempDir dir;
  RecordingSynth synth;
  QuietOutput audio;
  testing::FakeMidiSystem midi;
  std::unique_ptr<Session> session;
  std::unique_ptr<TfrMain> window;
};

TEST_F(EnglishWalk, MainWindowFoldedAndUnfoldedWithEveryEffectPage) {
  {
    // Korean stays the interface's own: a window built without the translation shows Hangul.
    InstallTranslations(*QCoreApplication::instance(), "ko");
    // Also shows that NoHangul can fail, without which the passes below would prove nothing.
    TfrConfig korean([] {});
    EXPECT_FALSE(test::NoHangul(korean));
    InstallTranslations(*QCoreApplication::instance(), "en");
  }
  TfrMain& w = *window;
  w.show();
  ASSERT_TRUE(w.LoadSoundFont(QString::fromStdString(dir / "gm.sf2")));
  w.Timer1Timer();
  EXPECT_TRUE(test::NoHangul(w)) << "folded";
  auto* advanced = w.findChild<QCheckBox*>("cbAdvanced");
  ASSERT_NE(advanced, nullptr);
  advanced->setChecked(true);
  // setChecked does not emit clicked(), so the handler is called directly.
  w.cbAdvancedClick();
  EffectPages* pages = w.effectPages();
  ASSERT_NE(pages, nullptr);
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    // A tick after each page change lets the texts it writes be scanned with that page in front.
    w.Timer1Timer();
    EXPECT_TRUE(test::NoHangul(w)) << "unfolded, page " << i;
  }
}

TEST_F(EnglishWalk, ChannelsWindowWithEveryKindOfRow) {
  // A fallback, a locked channel, a drum part by SysEx, a held note with the sustain pedal.
  Engine& e = session->engine();
  OnEngine(e, [&] {
    // The status is the low byte and the data bytes follow: 0x7F40B0 is B0 40 7F, controller 64 at
    // 127 on channel 1, and 0x643C90 is note 60 at velocity 100.
    const auto play = [&](std::uint32_t m) { MidiInputCallback(e, kMimData, 0, m, nullptr); };
    play(0x0008B1);  // bank 8 on channel 2 ...
    play(0x0000C1);  // ... which the font lacks
    play(0x7F40B0);
    play(0x643C90);
    // Channel indexes start at 0, so 3 is channel 4 and the drum part below is channel 5.
    SetChannelLock(e, 3, true);
    e.SysExDrumChannel[4] = e.DrumChannel[4] = true;
  });
  window->ShowChannels();
  window->channelsWindow()->Refresh();
  EXPECT_EQ(window->channelsWindow()->windowTitle(), "Channels");
  EXPECT_TRUE(test::NoHangul(*window->channelsWindow()));
  EXPECT_TRUE(test::NoHangul(*window)) << "the context and tray menus";
}

TEST_F(EnglishWalk, DialogsOfTheMainWindow) {
  // The dialogs have a parent but live on the stack. They are destroyed when the test body ends,
  // before TearDown deletes the window, so Qt never deletes them itself.
  TfrConfig config([] {}, window.get());
  config.ShowSettings(*session->state().Settings);
  EXPECT_TRUE(test::NoHangul(config));

  TfrInput input(window.get());
  input.Prepare({"Keyboard:out"}, 0);
  input.show();
  EXPECT_TRUE(test::NoHangul(input));
  QString warning;
  TfrInput2 input2(window.get(), [&warning](const QString& text) { warning = text; });
  input2.Prepare({"Keyboard:out", "Pads:out"}, 1, 1);
  input2.show();
  EXPECT_TRUE(test::NoHangul(input2));
  input2.Button1Click();  // the same device twice
  // The warning reaches the callback, not a widget, so its text is checked directly. An empty text
  // would pass the Hangul check unnoticed.
  EXPECT_FALSE(warning.isEmpty());
  EXPECT_FALSE(ContainsHangul(warning.toStdString())) << warning.toStdString();

  for (bool twoPorts : {false, true}) {
    int level = 100;
    TfrDrum drum(session->engine(), *session->state().Settings, level, twoPorts, window.get());
    drum.show();
    EXPECT_TRUE(test::NoHangul(drum)) << (twoPorts ? "two ports" : "one port");
  }

  TfrLoading loading(window.get());
  loading.show();
  EXPECT_TRUE(test::NoHangul(loading));

  TfrAsio jack(window.get(), audio, session->state().Settings->KVS, synth,
               session->engine().SynthStream, 48000);
  jack.show();
  EXPECT_TRUE(test::NoHangul(jack));
  // "JACK control" has room on both sides of its caption, whatever the style's padding.
  auto* control = jack.findChild<QPushButton*>("Button1");
  ASSERT_NE(control, nullptr);
  // A caption 76 pixels wide, for example, needs a button of at least 100.
  EXPECT_GE(control->width() - control->fontMetrics().horizontalAdvance(control->text()), 24);
}

TEST_F(EnglishWalk, GroupEditorPagesAndMenuAfterAFontLoad) {
  TfrSfg sfg(session->fonts(), window.get());
  sfg.show();
  // Called directly, so the texts set after a font load are in place before the pages and the menu
  // are scanned.
  sfg.FontsLoaded();
  auto* pages = sfg.findChild<QTabWidget*>("PageControl1");
  ASSERT_NE(pages, nullptr);
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    EXPECT_TRUE(test::NoHangul(sfg)) << "page " << i;
  }
  auto* menu = sfg.findChild<QMenu*>("PopupExport");
  ASSERT_NE(menu, nullptr);
  // An empty menu would pass the next check without testing anything.
  EXPECT_FALSE(menu->actions().isEmpty());
  EXPECT_TRUE(test::NoHangul(*menu));
}

}  // namespace
}  // namespace tavik
