#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "common/jack_server.h"
#include "midi/backend/midi_system.h"
#include "midi/sysex.h"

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

// A JACK client that sends queued messages from its process callback.
struct Sender {
  jack_client_t* client = nullptr;
  jack_port_t* out = nullptr;
  std::mutex mu;
  std::vector<std::vector<std::uint8_t>> pending;
  static int Process(jack_nframes_t n, void* arg) {
    auto* s = static_cast<Sender*>(arg);
    void* buf = jack_port_get_buffer(s->out, n);
    jack_midi_clear_buffer(buf);
    std::unique_lock lock(s->mu, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    for (auto& m : s->pending) jack_midi_event_write(buf, 0, m.data(), m.size());
    s->pending.clear();
    return 0;
  }
};

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(JackMidiInput, SourcesConnectToTavikPortsAndMessagesArrive) {
  testing::JackDummyServer server;
  if (!server.ready()) GTEST_SKIP() << "jackd (dummy driver) could not be started";

  auto sys = CreateMidiInputSystem("jack");
  ASSERT_TRUE(sys);
  std::string error;
  ASSERT_TRUE(sys->Open(&error)) << error;
  EXPECT_EQ(sys->Name(), "JACK");
  Received rx;
  ASSERT_TRUE(sys->CreatePort(0, "Tavik Port 1", &Received::Deliver, &rx));
  ASSERT_TRUE(sys->CreatePort(1, "Tavik Port 2", &Received::Deliver, &rx));

  Sender tx;
  jack_status_t status{};
  tx.client = jack_client_open("keyboard", JackNoStartServer, &status);
  ASSERT_TRUE(tx.client);
  tx.out = jack_port_register(tx.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(tx.client, &Sender::Process, &tx);
  ASSERT_EQ(jack_activate(tx.client), 0);

  // Tavik's own ports are not offered as devices; the keyboard is.
  auto sources = sys->ListSources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0], "keyboard:out");
  ASSERT_TRUE(sys->Connect(1, 0));
  EXPECT_FALSE(sys->Connect(0, 5));

  {
    std::lock_guard lock(tx.mu);
    tx.pending.push_back({0x90, 60, 100});
    tx.pending.push_back({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  }
  ASSERT_TRUE(WaitFor([&] { return rx.Count() >= 2; }));
  {
    std::lock_guard lock(rx.mu);
    EXPECT_EQ(rx.messages[0].first, 1);
    EXPECT_EQ(rx.messages[0].second, (std::vector<std::uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(rx.messages[1].second.size(), 6u);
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
      tx.pending.push_back(big);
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

  // After disconnecting, nothing more arrives from the keyboard.
  sys->Disconnect(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::size_t before = rx.Count();
  {
    std::lock_guard lock(tx.mu);
    tx.pending.push_back({0x80, 60, 0});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rx.Count(), before);

  sys->Close();
  EXPECT_FALSE(sys->IsOpen());
  jack_client_close(tx.client);
}

TEST(MidiInputSystem, WithoutAnyMidiSystemOpenFailsCleanly) {
  // No JACK server under this name, and no ALSA sequencer on build machines.
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_DEFAULT_SERVER", "tavik_no_such_server", 1);
  auto sys = CreateMidiInputSystem("jack");
  std::string error;
  EXPECT_FALSE(sys->Open(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(sys->IsOpen());
  EXPECT_TRUE(sys->ListSources().empty());
  EXPECT_EQ(CreateMidiInputSystem("coreaudio"), nullptr);
}

}  // namespace
}  // namespace tavik
