// The JACK dialog against a dummy JACK server: Tavik's real output plays; a recorder client
// with audio inputs stands beside the system's playback.
#include "audio/gui/jack_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>

#include "audio/backend/audio_output.h"
#include "audio/backend/fluid_synth.h"
#include "audio/recording_synth.h"
#include "common/jack_server.h"
#include "common/quiet_output.h"
#include "settings/kvs.h"

namespace tavik {
namespace {

std::vector<std::string> Peers(jack_client_t* c, const char* port) {
  std::vector<std::string> out;
  jack_port_t* p = jack_port_by_name(c, port);
  if (!p) return out;
  const char** names = jack_port_get_all_connections(c, p);
  if (names) {
    for (int i = 0; names[i]; ++i) out.emplace_back(names[i]);
    jack_free(names);
  }
  return out;
}

TEST(TfrAsio, ListsDestinationsReconnectsOnChoiceAndShowsTheLatency) {
  testing::JackDummyServer server(48000, 128);
  ASSERT_TRUE(server.ready()) << "jackd -d dummy did not start (server " << server.name() << ")";

  jack_status_t status{};
  jack_client_t* rec = jack_client_open("rec", JackNoStartServer, &status);
  ASSERT_NE(rec, nullptr);
  jack_port_register(rec, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_port_register(rec, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  ASSERT_EQ(jack_activate(rec), 0);

  {
    FluidSynthLayer synth;
    RtAudioOutput out;
    TIni_KVS kvs;
    kvs.SetStartupDefaults();
    ASSERT_TRUE(out.LowLatencyInit(0)) << out.LastError();
    const int rate = out.LowLatencyRate();
    ASSERT_EQ(rate, 48000);
    const SynthHandle stream = synth.StreamCreate(16, kStreamDecode, rate);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(out.LowLatencyStart(synth, stream, rate)) << out.LastError();
    EXPECT_EQ(Peers(rec, "Tavik:left"), std::vector<std::string>{"system:playback_1"});

    TfrAsio dialog(nullptr, out, kvs, synth, stream, rate);
    dialog.show();
    auto* combo = dialog.findChild<QComboBox*>("ComboBox1");
    auto* latency = dialog.findChild<QLabel*>("Label3");
    ASSERT_TRUE(combo && latency);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("JACK 설정"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"system", "rec"}));  // not Tavik itself
    EXPECT_EQ(combo->currentText(), "system");
    // One period plus the server's playback latency, at the server's rate.
    EXPECT_TRUE(QRegularExpression(R"(^ *\d+\.\d\dms$)").match(latency->text()).hasMatch())
        << latency->text().toStdString();
    EXPECT_GE(latency->text().chopped(2).trimmed().toDouble(), 128 * 1000.0 / 48000 - 0.01);
    EXPECT_EQ(latency->text().toStdString(), LowLatencyText(out.LowLatencySamples(), 48000));

    combo->setCurrentIndex(1);  // as a user's choice
    EXPECT_EQ(Peers(rec, "Tavik:left"), std::vector<std::string>{"rec:in_1"});
    EXPECT_EQ(Peers(rec, "Tavik:right"), std::vector<std::string>{"rec:in_2"});
    EXPECT_EQ(kvs.JackDestination, "rec");
    EXPECT_EQ(kvs.ASIODevice, 1);

    // "재설정" restarts the output on the stored destination.
    dialog.findChild<QPushButton*>("Button2")->click();
    EXPECT_EQ(Peers(rec, "Tavik:left"), std::vector<std::string>{"rec:in_1"});
    EXPECT_GT(out.LowLatencySamples(), 0);

    // Reopening reads the list again: a client that left is gone from it.
    dialog.hide();
    jack_deactivate(rec);
    jack_client_close(rec);
    rec = nullptr;
    dialog.show();
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentIndex(), -1);   // the stored destination is not there
    EXPECT_EQ(kvs.JackDestination, "rec");  // filling the list is not a choice

    const bool controlApp = !FindJackControlApp(getenv("PATH") ? getenv("PATH") : "").empty();
    auto* panel = dialog.findChild<QPushButton*>("Button1");
    EXPECT_EQ(panel->isEnabled(), controlApp);
    EXPECT_EQ(panel->toolTip().isEmpty(), controlApp);
    out.LowLatencyStop();
    out.LowLatencyFree();
    synth.StreamFree(stream);
  }
}

// A client that cannot be reached: the choice is stored, and the dialog says the outputs are not
// connected, naming the client, in the interface's language (Korean, English).
TEST(TfrAsio, AFailedConnectionIsSaidInTheDialog) {
  testing::QuietOutput out;  // connects nowhere
  out.lowLatencyDevices = {"system", "gone"};
  RecordingSynth synth;
  TIni_KVS kvs;
  kvs.SetStartupDefaults();
  struct Row {
    bool english;
    const char* text;
  };
  for (const Row& r :
       {Row{false, "JACK 출력을 다음 클라이언트에 연결할 수 없습니다.\ngone"},
        Row{true, "The JACK outputs could not be connected to this client:\ngone"}}) {
    SCOPED_TRACE(r.text);
    QTranslator english;
    if (r.english) {
      ASSERT_TRUE(english.load(QCoreApplication::applicationDirPath() + "/tavik_en.qm"));
      QCoreApplication::installTranslator(&english);
    }
    kvs.JackDestination.clear();  // the system's playback, as at first
    TfrAsio dialog(nullptr, out, kvs, synth, 1, 48000);
    QStringList said;
    dialog.showWarning = [&](const QString& text) { said << text; };
    dialog.show();
    dialog.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(1);
    EXPECT_EQ(said, QStringList{QString::fromUtf8(r.text)});
    EXPECT_EQ(kvs.JackDestination, "gone");
    QCoreApplication::removeTranslator(&english);
  }
}

}  // namespace
}  // namespace tavik
