#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/fixtures.h"
#include "common/jack_server.h"
#include "engine/sysex.h"
#include "midi/backend/midi_system.h"

namespace tavik {
namespace {

struct Received {
  std::mutex mu;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> messages;
  // Ports whose senders went away, each with the number of messages received before.
  std::vector<std::pair<int, std::size_t>> gone;
  static void Deliver(void* user, int port, SourceTag source, const std::uint8_t* data,
                      std::size_t length) {
    auto* self = static_cast<Received*>(user);
    std::lock_guard lock(self->mu);
    EXPECT_EQ(source, 0) << "JACK does not tell senders apart";
    self->messages.push_back({port, std::vector<std::uint8_t>(data, data + length)});
  }
  static void Gone(void* user, int port, SourceTag match, SourceTag mask) {
    auto* self = static_cast<Received*>(user);
    std::lock_guard lock(self->mu);
    EXPECT_EQ(mask, 0) << "every sender of the port";
    EXPECT_EQ(match, 0);
    self->gone.push_back({port, self->messages.size()});
  }
  std::vector<std::pair<int, std::size_t>> Gones() {
    std::lock_guard lock(mu);
    return gone;
  }
  std::size_t Count() {
    std::lock_guard lock(mu);
    return messages.size();
  }
  void TruncateTo(std::size_t n) {
    std::lock_guard lock(mu);
    if (messages.size() > n) messages.resize(n);
  }
};

// A JACK client that sends queued messages from its process callback, each on its own output
// port ("out", "out2").
struct Sender {
  testing::JackClientPtr client;
  jack_port_t* out[2] = {nullptr, nullptr};
  std::mutex mu;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> pending;
  std::atomic<int> cycles{0};
  std::atomic<int> xruns{0};

  // The client (and its process thread) goes before the members the thread uses.
  ~Sender() { client.reset(); }

  bool Open(const char* name) {
    jack_status_t status{};
    client.reset(jack_client_open(name, JackNoStartServer, &status));
    if (!client) return false;
    out[0] = jack_port_register(client.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    out[1] = jack_port_register(client.get(), "out2", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client.get(), &Sender::Process, this);
    jack_set_xrun_callback(client.get(), &Sender::XRun, this);
    return out[0] && out[1] && jack_activate(client.get()) == 0;
  }
  void Send(int port, std::vector<std::uint8_t> message) {
    std::lock_guard lock(mu);
    pending.push_back({port, std::move(message)});
  }
  // True once the process callback has written everything queued.
  bool Sent() {
    std::lock_guard lock(mu);
    return pending.empty();
  }
  static int XRun(void* arg) {
    static_cast<Sender*>(arg)->xruns.fetch_add(1);
    return 0;
  }
  static int Process(jack_nframes_t n, void* arg) {
    auto* s = static_cast<Sender*>(arg);
    void* buf[2] = {jack_port_get_buffer(s->out[0], n), jack_port_get_buffer(s->out[1], n)};
    jack_midi_clear_buffer(buf[0]);
    jack_midi_clear_buffer(buf[1]);
    s->cycles.fetch_add(1);
    std::unique_lock lock(s->mu, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    for (auto& [port, m] : s->pending) jack_midi_event_write(buf[port], 0, m.data(), m.size());
    s->pending.clear();
    return 0;
  }
};

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// jack_connect and jack_disconnect return once the server has recorded the change; the process
// cycles take up the new graph at the start of a later cycle, so a message written right away
// can still take the old path (and a one-off message is then lost). Wait until the port shows
// the change, then for a few whole cycles of the sender.
bool WaitForConnections(Sender& tx, int port, int count) {
  if (!WaitFor([&] { return jack_port_connected(tx.out[port]) == count; })) return false;
  const int start = tx.cycles.load();
  return WaitFor([&] { return tx.cycles.load() >= start + 3; });
}

using Message = std::pair<int, std::vector<std::uint8_t>>;

// Long cycles (21 ms): nothing here needs low latency, and a loaded machine (sanitizers, parallel
// builds) then meets far fewer xruns.
constexpr int kPeriod = 1024;

// Sends messages (port, bytes) in one cycle and waits until `expect` new ones have arrived.
// Under load the dummy server runs cycles late; a cycle whose graph does not finish in time is
// an xrun, and what was written in it is lost, as on any overloaded JACK system. Such an attempt
// is undone and repeated; an attempt without an xrun must succeed.
bool SendAndReceive(Sender& tx, Received& rx, const std::vector<Message>& messages,
                    std::size_t expect) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::size_t before = rx.Count();
    const int xruns = tx.xruns.load();
    for (const Message& m : messages) tx.Send(m.first, m.second);
    if (WaitFor([&] { return rx.Count() >= before + expect; })) return true;
    if (tx.xruns.load() == xruns) {
      ADD_FAILURE() << "nothing arrived, and the server reported no xrun";
      return false;
    }
    rx.TruncateTo(before);
  }
  ADD_FAILURE() << "every attempt met an xrun";
  return false;
}

TEST(JackMidiInput, SourcesConnectToTavikPortsAndMessagesArrive) {
  testing::JackDummyServer server(48000, kPeriod);
  if (!server.ready()) TAVIK_MISSING_FIXTURE(server.error());

  Received rx;
  auto sys = CreateMidiInputSystem("jack");
  ASSERT_TRUE(sys);
  std::string error;
  ASSERT_TRUE(sys->Open(&error)) << error;
  EXPECT_EQ(sys->Name(), "JACK");
  ASSERT_TRUE(sys->CreatePort(0, "Tavik Port 1", &Received::Deliver, &Received::Gone, &rx));
  ASSERT_TRUE(sys->CreatePort(1, "Tavik Port 2", &Received::Deliver, &Received::Gone, &rx));

  Sender tx;
  ASSERT_TRUE(tx.Open("keyboard"));

  // Tavik's own ports are not offered as devices; the keyboard's are.
  const auto sources = sys->ListSources();
  ASSERT_EQ(sources, (std::vector<std::string>{"keyboard:out", "keyboard:out2"}));
  ASSERT_TRUE(sys->Connect(1, 0));
  ASSERT_TRUE(sys->Connect(0, 1));
  EXPECT_FALSE(sys->Connect(0, 5));
  ASSERT_TRUE(WaitForConnections(tx, 0, 1));
  ASSERT_TRUE(WaitForConnections(tx, 1, 1));

  ASSERT_TRUE(
      SendAndReceive(tx, rx, {{0, {0x90, 60, 100}}, {0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}}, 2));
  {
    std::lock_guard lock(rx.mu);
    EXPECT_EQ(rx.messages[0], (Message{1, {0x90, 60, 100}}));
    EXPECT_EQ(rx.messages[1], (Message{1, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}));
  }
  // A SysEx message longer than the port's buffer comes as much as the buffer holds, still ended.
  // (Sent again if a JACK cycle missed on a loaded machine dropped it; the cut is what counts.)
  std::vector<std::uint8_t> big(kSysExBufferLength + 500, 0x11);
  big.front() = 0xF0;
  big.back() = 0xF7;
  bool arrived = false;
  for (int attempt = 0; attempt < 5 && !arrived; ++attempt) {
    {
      std::lock_guard lock(tx.mu);
      tx.pending.push_back({0, big});
    }
    arrived = WaitFor([&] { return rx.Count() >= 3; });
  }
  ASSERT_TRUE(arrived);
  {
    std::lock_guard lock(rx.mu);
    const auto& m = rx.messages[2].second;
    ASSERT_EQ(m.size(), kSysExBufferLength + 1u);
    EXPECT_EQ(m.front(), 0xF0);
    EXPECT_EQ(m[kSysExBufferLength - 1], 0x11);
    EXPECT_EQ(m.back(), 0xF7);
  }
  EXPECT_EQ(sys->DroppedMessages(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a late repeat, before the count

  // After disconnecting port 2, its message is not delivered. The control message goes through
  // port 1 in a later cycle: once it is here, the quiet one would have been too, unless an xrun
  // lost it, and then the check is repeated.
  sys->Disconnect(1);
  ASSERT_TRUE(WaitForConnections(tx, 0, 0));
  bool conclusive = false;
  for (int attempt = 0; attempt < 10 && !conclusive; ++attempt) {
    const std::size_t before = rx.Count();
    const int xruns = tx.xruns.load();
    tx.Send(0, {0x80, 60, 0});
    ASSERT_TRUE(WaitFor([&] { return tx.Sent(); }));
    tx.Send(1, {0x90, 62, 1});
    const bool control = WaitFor([&] { return rx.Count() > before; });
    {
      std::lock_guard lock(rx.mu);
      for (std::size_t i = before; i < rx.messages.size(); ++i)
        ASSERT_EQ(rx.messages[i], (Message{0, {0x90, 62, 1}})) << "arrived after disconnecting";
    }
    conclusive = control && tx.xruns.load() == xruns;
    ASSERT_TRUE(conclusive || tx.xruns.load() != xruns) << "the control message did not arrive";
  }
  EXPECT_TRUE(conclusive) << "every attempt met an xrun";

  tx.client.reset();
  sys->Close();
  EXPECT_FALSE(sys->IsOpen());
}

// A keyboard unplugged while connected: Tavik's client stays up, the source is gone from the
// list, disconnecting the port that held it is harmless, and a new source plays on that port.
// (The same through the ALSA sequencer needs /dev/snd, which the build machines do not have.)
TEST(JackMidiInput, SourceThatDisappearsWhileConnectedLeavesThePortUsable) {
  testing::JackDummyServer server(48000, kPeriod);
  if (!server.ready()) TAVIK_MISSING_FIXTURE(server.error());

  Received rx;
  auto sys = CreateMidiInputSystem("jack");
  std::string error;
  ASSERT_TRUE(sys->Open(&error)) << error;
  ASSERT_TRUE(sys->CreatePort(0, "Tavik Port 1", &Received::Deliver, &Received::Gone, &rx));

  auto first = std::make_unique<Sender>();
  ASSERT_TRUE(first->Open("keyboard"));
  ASSERT_EQ(sys->ListSources().size(), 2u);
  ASSERT_TRUE(sys->Connect(0, 0));
  ASSERT_TRUE(WaitForConnections(*first, 0, 1));
  // A note left hanging when the keyboard goes.
  ASSERT_TRUE(SendAndReceive(*first, rx, {{0, {0x90, 60, 100}}}, 1));
  first.reset();

  EXPECT_TRUE(sys->IsOpen());
  EXPECT_TRUE(WaitFor([&] { return sys->ListSources().empty(); }));
  sys->Disconnect(0);

  Sender second;
  ASSERT_TRUE(second.Open("keyboard2"));
  ASSERT_EQ(sys->ListSources(), (std::vector<std::string>{"keyboard2:out", "keyboard2:out2"}));
  ASSERT_TRUE(sys->Connect(0, 0));
  ASSERT_TRUE(WaitForConnections(second, 0, 1));
  ASSERT_TRUE(SendAndReceive(second, rx, {{0, {0x80, 60, 0}}}, 1));
  {
    std::lock_guard lock(rx.mu);
    EXPECT_EQ(rx.messages.size(), 2u);
    EXPECT_EQ(rx.messages[1], (Message{0, {0x80, 60, 0}}));
  }
  second.client.reset();
  sys->Close();
}

int SourceIndex(const std::vector<std::string>& sources, const std::string& name) {
  for (std::size_t i = 0; i < sources.size(); ++i)
    if (sources[i] == name) return static_cast<int>(i);
  ADD_FAILURE() << name << " is not among the sources";
  return -1;
}

// A sender that closes its client with a note held: its port reports that its senders went
// away, after the messages the sender got through; a port whose sender stays is not touched,
// and making a connection is no loss. Disconnecting a port ourselves is one too.
TEST(JackMidiInput, LostConnectionIsReportedForItsPortAfterItsMessages) {
  testing::JackDummyServer server(48000, kPeriod);
  if (!server.ready()) TAVIK_MISSING_FIXTURE(server.error());

  Received rx;
  auto sys = CreateMidiInputSystem("jack");
  std::string error;
  ASSERT_TRUE(sys->Open(&error)) << error;
  ASSERT_TRUE(sys->CreatePort(0, "Tavik Port 1", &Received::Deliver, &Received::Gone, &rx));
  ASSERT_TRUE(sys->CreatePort(1, "Tavik Port 2", &Received::Deliver, &Received::Gone, &rx));

  auto leaving = std::make_unique<Sender>();
  Sender staying;
  ASSERT_TRUE(leaving->Open("organist"));
  ASSERT_TRUE(staying.Open("drummer"));
  const auto sources = sys->ListSources();
  ASSERT_TRUE(sys->Connect(0, SourceIndex(sources, "organist:out")));
  ASSERT_TRUE(sys->Connect(1, SourceIndex(sources, "drummer:out")));
  ASSERT_TRUE(WaitForConnections(*leaving, 0, 1));
  ASSERT_TRUE(WaitForConnections(staying, 0, 1));
  ASSERT_TRUE(SendAndReceive(*leaving, rx, {{0, {0x90, 60, 100}}}, 1));
  ASSERT_TRUE(SendAndReceive(staying, rx, {{0, {0x99, 36, 100}}}, 1));
  EXPECT_TRUE(rx.Gones().empty()) << "a connection made is not one lost";

  leaving.reset();  // its client closes without a note-off
  ASSERT_TRUE(WaitFor([&] { return !rx.Gones().empty(); })) << "the loss was not reported";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // anything more would be here
  EXPECT_EQ(rx.Gones(), (std::vector<std::pair<int, std::size_t>>{{0, 2}}));

  // The staying sender still plays into its port.
  ASSERT_TRUE(SendAndReceive(staying, rx, {{0, {0x89, 36, 0}}}, 1));
  sys->Disconnect(1);
  ASSERT_TRUE(WaitFor([&] { return rx.Gones().size() == 2; }));
  EXPECT_EQ(rx.Gones()[1], (std::pair<int, std::size_t>{1, 3}));

  staying.client.reset();
  sys->Close();
}

TEST(MidiInputSystem, WithoutAnyMidiSystemOpenFailsCleanly) {
  // No JACK server under this name, and no ALSA sequencer on build machines.
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_DEFAULT_SERVER", "tavik_no_such_server", 1);
  auto sys = CreateMidiInputSystem("jack");
  std::string error;
  {
    // Not while a test server creates JACK's shared state (see JackStartLock).
    const testing::JackStartLock starting;
    EXPECT_FALSE(sys->Open(&error));
  }
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(sys->IsOpen());
  EXPECT_TRUE(sys->ListSources().empty());
  EXPECT_EQ(CreateMidiInputSystem("coreaudio"), nullptr);
}

}  // namespace
}  // namespace tavik
