// Tavik's JACK client against a private jackd (dummy driver).
#include "core/backend/jack_client.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/fixtures.h"
#include "common/jack_server.h"

namespace tavik {
namespace {

using Clock = std::chrono::steady_clock;

// A user with one output port, registered again on each new client.
struct PortUser : JackClient::User {
  jack_port_t* port = nullptr;
  int reattached = 0;
  void Register(jack_client_t* c) {
    port = jack_port_register(c, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  }
  void Reattach(jack_client_t* c) override {
    Register(c);
    ++reattached;
  }
  void Detach() override { port = nullptr; }
};

// A server that stops running our process callback without a word (jackd frozen: no shutdown
// callback comes) is taken for lost within seconds and said once, without the window thread
// ever waiting on the frozen server; once it runs again the client comes back with the user's
// port and its connection.
TEST(JackClient, AServerThatFreezesIsTakenForLostAndReturnedTo) {
  // An odd period tells our server from any other (the freeze must reach the one we are on).
  constexpr jack_nframes_t kPeriod = 1000;
  testing::JackDummyServer server(48000, kPeriod);
  if (!server.ready()) TAVIK_MISSING_FIXTURE(server.error());
  jack_status_t status{};
  testing::JackClientPtr peer(jack_client_open("peer", JackNoStartServer, &status));
  ASSERT_TRUE(peer);
  if (const jack_nframes_t period = jack_get_buffer_size(peer.get()); period != kPeriod)
    TAVIK_MISSING_FIXTURE("another JACK server (period " << period << ") answers to "
                                                         << server.name());
  ASSERT_TRUE(jack_port_register(peer.get(), "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
  ASSERT_EQ(jack_activate(peer.get()), 0);

  PortUser user;
  JackClient jack("frozen_test");
  std::string error;
  ASSERT_TRUE(jack.Open(&error)) << error;
  user.Register(jack.client());
  ASSERT_TRUE(user.port);
  jack.SetUser(JackClient::kAudioSlot, &user, nullptr, nullptr);
  ASSERT_EQ(jack_connect(jack.client(), "frozen_test:out", "peer:in"), 0);
  jack.Snapshot();
  EXPECT_EQ(jack.Watch(), "");

  // Ticks every 100 ms while jackd is frozen for twice the stall time and a bit.
  ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
  int warnings = 0;
  Clock::duration longest{};
  const auto thaw = Clock::now() + std::chrono::seconds(2 * JackClient::kStallSeconds + 1);
  while (Clock::now() < thaw) {
    const auto t = Clock::now();
    if (jack.Watch() == JackClient::kWarnServerLost) ++warnings;
    longest = std::max(longest, Clock::now() - t);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(server.pid(), SIGCONT);
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(jack.Lost());
  EXPECT_LT(longest, std::chrono::seconds(1)) << "a tick waited on the frozen server";

  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (jack.Lost() && Clock::now() < deadline) {
    jack.Watch();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(jack.Lost()) << "no new client within 20 s of the server's return";
  EXPECT_EQ(user.reattached, 1);
  ASSERT_TRUE(user.port);
  EXPECT_TRUE(jack_port_connected_to(user.port, "peer:in"));
  jack.RemoveUser(JackClient::kAudioSlot);
}

}  // namespace
}  // namespace tavik
