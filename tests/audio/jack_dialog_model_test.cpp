/*
 * Drives JackDialogModel, the client filter and the search for a control application without a
 * JACK server. FakeJack takes the place of the audio output: it logs the calls that act on the
 * output as short strings and answers from fields the test sets, while TIni_KVS holds the stored
 * choice. A test has the model read the list with Refresh, then calls Choose or Reset and compares
 * the log, the returned value and the stored fields.
 */
#include "audio/jack_dialog_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "audio/recording_synth.h"
#include "common/temp_dir.h"
#include "settings/kvs.h"

namespace tavik {
namespace {

// The JACK side as the dialog sees it; records what the dialog asks for.
class FakeJack : public AudioOutputDevice {
 public:
  std::vector<std::string> destinations;
  // Kept in call order, so a test can check the sequence as well as which calls were made.
  std::vector<std::string> calls;
  int samples = 0;
  // Changes just the result of LowLatencyConnect; the attempt is logged either way.
  bool reachable = true;

  bool LowLatencyInit(int device) override {
    calls.push_back("init " + std::to_string(device));
    return true;
  }
  int LowLatencyRate() override { return 48000; }
  bool LowLatencyStart(Synth&, SynthHandle stream, int rate) override {
    calls.push_back("start " + std::to_string(stream) + " " + std::to_string(rate));
    return true;
  }
  void LowLatencyStop() override { calls.push_back("stop"); }
  void LowLatencyFree() override { calls.push_back("free"); }
  int LowLatencySamples() override { return samples; }
  std::vector<std::string> LowLatencyDeviceNames() override {
    calls.push_back("list");
    return destinations;
  }
  bool LowLatencyConnect(const std::string& d) override {
    calls.push_back("connect " + d);
    return reachable;
  }
  bool DefaultInit(int, int) override { return false; }
  int DefaultMinLatencyMs() override { return 0; }
  void DefaultSetLatency(int) override {}
  bool DefaultPlay(Synth&, SynthHandle, bool) override { return false; }
  std::string LastError() override { return {}; }
};

// The text is samples * 1000 / rate with two decimals, right-aligned in eight characters before
// "ms": 441 * 1000 / 44100 gives 10.00 after three blanks.
TEST(JackDialogModel, LatencyTextAtTheServersRate) {
  struct Case {
    int samples, rate;
    const char* text;
  } cases[] = {
      {441, 44100, "   10.00ms"},  // three leading blanks
      {256, 48000, "    5.33ms"},  // one period of 128 plus the playback latency of 128
      {384, 48000, "    8.00ms"},     {2048, 96000, "   21.33ms"},
      {0, 48000, "    0.00ms"},        // not running
      {1000000, 44100, "22675.74ms"},  // wider than eight: not cut
  };
  for (const Case& c : cases) {
    FakeJack jack;
    jack.samples = c.samples;
    TIni_KVS kvs;
    RecordingSynth synth;
    // The rate must come from this argument: FakeJack reports 48000, with which the 441 samples of
    // the first case would read 9.19.
    JackDialogModel m(jack, kvs, synth, 1, c.rate);
    EXPECT_EQ(m.LatencyText(), c.text) << c.samples << " at " << c.rate;
  }
}

// The client is the part before the colon. Clients keep the order of first appearance and appear
// once, even when their ports are not adjacent, as with ardour; a name without a colon is dropped.
TEST(JackDialogModel, DestinationsAreClientsWithInputsOtherThanTavik) {
  struct Case {
    std::vector<std::string> ports;
    std::vector<std::string> clients;
  } cases[] = {
      {{"system:playback_1", "system:playback_2", "Tavik:left", "rec:in_1", "rec:in_2"},
       {"system", "rec"}},
      {{"ardour:Audio 1/audio_in 1", "system:playback_1", "ardour:Audio 2/audio_in 1"},
       {"ardour", "system"}},
      {{"Tavik:left", "noclient"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DestinationClients(c.ports, "Tavik"), c.clients);
}

TEST(JackDialogModel, ChoosingConnectsAtOnceAndStoresTheChoice) {
  FakeJack jack;
  jack.destinations = {"system", "rec"};
  TIni_KVS kvs;
  kvs.SetStartupDefaults();
  RecordingSynth synth;
  JackDialogModel m(jack, kvs, synth, 7, 48000);
  m.Refresh();
  EXPECT_EQ(m.SelectedIndex(), 0);  // nothing chosen yet: the system's playback

  EXPECT_TRUE(m.Choose(1));
  EXPECT_EQ(jack.calls.back(), "connect rec");
  EXPECT_EQ(kvs.JackDestination, "rec");
  EXPECT_EQ(kvs.ASIODevice, 1);
  EXPECT_EQ(m.SelectedIndex(), 1);

  // Out of the list: nothing stored, nothing connected.
  const auto calls = jack.calls.size();
  // The list has two entries, so 2 is the first index past its end.
  EXPECT_FALSE(m.Choose(2));
  EXPECT_FALSE(m.Choose(-1));
  EXPECT_EQ(jack.calls.size(), calls);
  EXPECT_EQ(kvs.JackDestination, "rec");

  // A stored destination that is gone selects nothing; the list is read anew.
  jack.destinations = {"system"};
  m.Refresh();
  EXPECT_EQ(m.SelectedIndex(), -1);
  jack.reachable = false;
  // The result is that of the connection, not of the storing, so a false here does not mean that
  // the choice was lost.
  EXPECT_FALSE(m.Choose(0));
  EXPECT_EQ(kvs.JackDestination, "system");  // kept: "재설정" and the next start try again
}

TEST(JackDialogModel, ResetRestartsTheOutputOnTheSameStream) {
  FakeJack jack;
  TIni_KVS kvs;
  kvs.SetStartupDefaults();
  // A device other than 0 shows that Reset passes the stored number to the init call.
  kvs.ASIODevice = 2;
  RecordingSynth synth;
  JackDialogModel m(jack, kvs, synth, 7, 48000);
  m.Reset();
  EXPECT_EQ(jack.calls, (std::vector<std::string>{"stop", "free", "init 2", "start 7 48000"}));
}

TEST(JackDialogModel, ControlApplicationIsFoundOnlyWhenExecutable) {
  test::TempDir a, b;
  const std::string plain = a.path() + "/qjackctl", exe = b.path() + "/qjackctl";
  // A new file made this way has no execute permission, so the search must pass over it although
  // the name matches.
  std::ofstream(plain) << "#!/bin/sh\n";
  std::ofstream(exe) << "#!/bin/sh\n";
  chmod(exe.c_str(), 0755);
  EXPECT_EQ(FindJackControlApp(a.path()), "");
  EXPECT_EQ(FindJackControlApp(a.path() + ":" + b.path()), exe);
  // Empty entries before a folder must not end the search.
  EXPECT_EQ(FindJackControlApp("::" + b.path()), exe);
  EXPECT_EQ(FindJackControlApp(""), "");
}

}  // namespace
}  // namespace tavik
