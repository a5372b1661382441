// Which MIDI system Tavik's ports end up in: the one --midi-api / MidiApi names, or automatically
// the ALSA sequencer where it opens, else JACK.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/fixtures.h"
#include "common/jack_server.h"
#include "midi/backend/midi_system.h"

namespace tavik {
namespace {

// A system that opens or not as the test says, and logs what is asked of it.
struct Stub : MidiInputSystem {
  Stub(std::string name, const bool& available, std::vector<std::string>& log)
      : name_(std::move(name)), available_(available), log_(log) {}
  bool Open(std::string* error) override {
    log_.push_back("open " + name_);
    if (!available_) *error = name_ + " is not there";
    open_ = available_;
    return open_;
  }
  bool IsOpen() const override { return open_; }
  std::vector<std::string> ListSources() override { return {name_ + ":out"}; }
  bool CreatePort(int port, const std::string& name, DeliverFn, SourceGoneFn, void*) override {
    log_.push_back(name_ + " port " + std::to_string(port) + " " + name);
    return true;
  }
  bool Connect(int, int) override { return true; }
  void Disconnect(int) override {}
  void Close() override { open_ = false; }
  std::string Name() const override { return name_; }

  std::string name_;
  const bool& available_;
  std::vector<std::string>& log_;
  bool open_ = false;
};

struct Systems {
  bool alsa = false, jack = false;  // whether each would open
  std::vector<std::string> log;
  MidiSystemMakers Makers() {
    auto maker = [this](const char* name, const bool& available) {
      return [this, name, &available](const std::string& client) {
        log.push_back(std::string("make ") + name + " " + client);
        return std::unique_ptr<MidiInputSystem>(new Stub(name, available, log));
      };
    };
    return {maker("ALSA", alsa), maker("JACK", jack)};
  }
};

TEST(MidiSystemChoice, NamedOrAutomatic) {
  struct Case {
    const char* api;
    bool alsa, jack;
    bool opens;
    const char* name;   // Name() after Open
    const char* error;  // the reason Open gives when it fails
    std::vector<std::string> log;
  };
  // clang-format off
  const Case cases[] = {
      // Automatic: the sequencer when it opens, JACK only when it does not.
      {"", true, true, true, "ALSA", "", {"make ALSA Tavik", "open ALSA"}},
      {"", false, true, true, "JACK", "",
       {"make ALSA Tavik", "open ALSA", "make JACK Tavik", "open JACK"}},
      {"", false, false, false, "", "ALSA is not there; JACK is not there",
       {"make ALSA Tavik", "open ALSA", "make JACK Tavik", "open JACK"}},
      // Named: that one alone, with no way round to the other.
      {"alsa", false, true, false, "ALSA", "ALSA is not there", {"make ALSA Tavik", "open ALSA"}},
      {"alsa", true, false, true, "ALSA", "", {"make ALSA Tavik", "open ALSA"}},
      {"jack", true, true, true, "JACK", "", {"make JACK Tavik", "open JACK"}},
      {"jack", true, false, false, "JACK", "JACK is not there", {"make JACK Tavik", "open JACK"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("api \"") + c.api + "\", ALSA " + (c.alsa ? "there" : "missing") +
                 ", JACK " + (c.jack ? "there" : "missing"));
    Systems s;
    s.alsa = c.alsa;
    s.jack = c.jack;
    auto sys = CreateMidiInputSystem(c.api, "Tavik", s.Makers());
    ASSERT_TRUE(sys);
    std::string error;
    EXPECT_EQ(sys->Open(&error), c.opens);
    EXPECT_EQ(sys->IsOpen(), c.opens);
    EXPECT_EQ(sys->Name(), c.name);
    EXPECT_EQ(s.log, c.log);
    EXPECT_EQ(error, c.error);  // every system that was tried gives its reason
  }
  Systems s;
  for (const char* api : {"foo", "ALSA", "coreaudio", " jack"})
    EXPECT_EQ(CreateMidiInputSystem(api, "Tavik", s.Makers()), nullptr) << api;
  EXPECT_TRUE(s.log.empty());
}

TEST(MidiSystemChoice, AutomaticTriesAgainAndUsesWhatItFound) {
  // Started before any MIDI system: the waits for a device open it again later, and then the
  // ports live in the system that answered.
  Systems s;
  auto sys = CreateMidiInputSystem("", "Tavik", s.Makers());
  std::string error;
  EXPECT_FALSE(sys->Open(&error));
  s.jack = true;
  s.log.clear();
  ASSERT_TRUE(sys->Open(&error));
  EXPECT_EQ(sys->Name(), "JACK");
  EXPECT_TRUE(sys->CreatePort(0, "Tavik Port 1", nullptr, nullptr, nullptr));
  EXPECT_EQ(sys->ListSources(), std::vector<std::string>{"JACK:out"});
  EXPECT_EQ(s.log, (std::vector<std::string>{"make ALSA Tavik", "open ALSA", "make JACK Tavik",
                                             "open JACK", "JACK port 0 Tavik Port 1"}));
  // Open again while open keeps the system it has.
  s.log.clear();
  EXPECT_TRUE(sys->Open(&error));
  EXPECT_TRUE(s.log.empty());
}

// The real systems of this machine: without /dev/snd/seq the sequencer does not open (and says
// which device it tried), and the automatic choice lands in JACK.
TEST(MidiSystemChoice, RealSystemsFallBackToJackWithoutTheSequencer) {
  const bool sequencer = access("/dev/snd/seq", F_OK) == 0;
  if (!sequencer) {
    auto alsa = CreateMidiInputSystem("alsa");
    ASSERT_TRUE(alsa);
    std::string error;
    EXPECT_FALSE(alsa->Open(&error));
    EXPECT_FALSE(alsa->IsOpen());
    EXPECT_NE(error.find("/dev/snd/seq"), std::string::npos) << error;
  }

  testing::JackDummyServer server(48000, 1024);
  if (!server.ready()) TAVIK_MISSING_FIXTURE(server.error());
  auto sys = CreateMidiInputSystem("");
  std::string error;
  ASSERT_TRUE(sys->Open(&error)) << error;
  EXPECT_EQ(sys->Name(), sequencer ? "ALSA" : "JACK");
  sys->Close();
  EXPECT_FALSE(sys->IsOpen());
}

}  // namespace
}  // namespace tavik
