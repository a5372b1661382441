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
#include "midi/backend/midi_system.h"

namespace tavik {
namespace {

struct Received {
  std::mutex mu;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> messages;
  static void Deliver(void* user, int port, const std::uint8_t* data, std::size_t length) {
    auto* self = static_cast<Received*>(user);
    std::lock_guard lock(self->mu);
    self->messages.push_back({port, std::vector<std::uint8_t>(data, data + length)});
  }
  std::size_t Count() {
    std::lock_guard lock(mu);
    return messages.size();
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

  bool Open(const char* name) {
    jack_status_t status{};
    client.reset(jack_client_open(name, JackNoStartServer, &status));
    if (!client) return false;
    out[0] = jack_port_register(client.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    out[1] = jack_port_register(client.get(), "out2", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client.get(), &Sender::Process, this);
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

TEST(JackMidiInput, SourcesConnectToTavikPortsAndMessagesArrive) {
  testing::JackDummyServer server;
  if (!server.ready()) TAVIK_MISSING_FIXTURE(server.error());

  Received rx;
  auto sys = CreateMidiInputSystem("jack");
  ASSERT_TRUE(sys);
  std::string error;
  ASSERT_TRUE(sys->Open(&error)) << error;
  EXPECT_EQ(sys->Name(), "JACK");
  ASSERT_TRUE(sys->CreatePort(0, "Tavik Port 1", &Received::Deliver, &rx));
  ASSERT_TRUE(sys->CreatePort(1, "Tavik Port 2", &Received::Deliver, &rx));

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

  tx.Send(0, {0x90, 60, 100});
  tx.Send(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  ASSERT_TRUE(WaitFor([&] { return rx.Count() >= 2; }));
  {
    std::lock_guard lock(rx.mu);
    EXPECT_EQ(rx.messages[0], (Message{1, {0x90, 60, 100}}));
    EXPECT_EQ(rx.messages[1], (Message{1, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}));
  }

  // After disconnecting port 2, its message is not delivered. The control message goes through
  // port 1 in a later cycle: once it is here, the quiet one would have been too.
  sys->Disconnect(1);
  ASSERT_TRUE(WaitForConnections(tx, 0, 0));
  const std::size_t before = rx.Count();
  tx.Send(0, {0x80, 60, 0});
  ASSERT_TRUE(WaitFor([&] { return tx.Sent(); }));
  tx.Send(1, {0x90, 62, 1});
  ASSERT_TRUE(WaitFor([&] { return rx.Count() > before; }));
  {
    std::lock_guard lock(rx.mu);
    ASSERT_EQ(rx.messages.size(), before + 1);
    EXPECT_EQ(rx.messages.back(), (Message{0, {0x90, 62, 1}}));
  }

  tx.client.reset();
  sys->Close();
  EXPECT_FALSE(sys->IsOpen());
}

// A keyboard unplugged while connected: Tavik's client stays up, the source is gone from the
// list, disconnecting the port that held it is harmless, and a new source plays on that port.
TEST(JackMidiInput, SourceThatDisappearsWhileConnectedLeavesThePortUsable) {
  testing::JackDummyServer server;
  if (!server.ready()) TAVIK_MISSING_FIXTURE(server.error());

  Received rx;
  auto sys = CreateMidiInputSystem("jack");
  std::string error;
  ASSERT_TRUE(sys->Open(&error)) << error;
  ASSERT_TRUE(sys->CreatePort(0, "Tavik Port 1", &Received::Deliver, &rx));

  auto first = std::make_unique<Sender>();
  ASSERT_TRUE(first->Open("keyboard"));
  ASSERT_EQ(sys->ListSources().size(), 2u);
  ASSERT_TRUE(sys->Connect(0, 0));
  ASSERT_TRUE(WaitForConnections(*first, 0, 1));
  first->Send(0, {0x90, 60, 100});  // a note left hanging when the keyboard goes
  ASSERT_TRUE(WaitFor([&] { return rx.Count() == 1; }));
  first.reset();

  EXPECT_TRUE(sys->IsOpen());
  EXPECT_TRUE(WaitFor([&] { return sys->ListSources().empty(); }));
  sys->Disconnect(0);

  Sender second;
  ASSERT_TRUE(second.Open("keyboard2"));
  ASSERT_EQ(sys->ListSources(), (std::vector<std::string>{"keyboard2:out", "keyboard2:out2"}));
  ASSERT_TRUE(sys->Connect(0, 0));
  ASSERT_TRUE(WaitForConnections(second, 0, 1));
  second.Send(0, {0x80, 60, 0});
  ASSERT_TRUE(WaitFor([&] { return rx.Count() >= 2; }))
      << "sent: " << second.Sent() << ", connections: " << jack_port_connected(second.out[0]);
  {
    std::lock_guard lock(rx.mu);
    EXPECT_EQ(rx.messages.size(), 2u);
    EXPECT_EQ(rx.messages[1], (Message{0, {0x80, 60, 0}}));
  }
  second.client.reset();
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
