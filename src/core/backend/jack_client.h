// The one JACK client of the process, "Tavik": the MIDI inputs and the audio outputs are ports of
// this client, so Tavik shows up in the JACK graph as a single client.
//
// Each part using it (MIDI input, audio output) is a User with a process slot. The client's
// process callback runs the MIDI slot first, then the audio slot, so a message that arrives in a
// cycle is rendered in the same cycle.
//
// When the server goes away, JACK calls the shutdown callback; it only raises a flag. The window
// thread's timer calls Watch(): it reports the loss once, and from then on tries to open the
// client again; when the server is back, every user registers its ports again and restores its
// connections.
//
// Threads: every member runs on the window thread, except the process and shutdown callbacks.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavik {

class JackClient {
 public:
  using ProcessFn = void (*)(jack_nframes_t frames, void* arg);
  enum Slot { kMidiSlot = 0, kAudioSlot = 1, kSlots = 2 };

  class User {
   public:
    virtual ~User() = default;
    // A new client after the server came back: register the ports again and restore the
    // connections. The client is active.
    virtual void Reattach(jack_client_t* client) = 0;
    // The server went away: the ports are gone and must not be used any more.
    virtual void Detach() = 0;
  };

  // The process's client; made on first use, closed when the last holder lets go.
  static std::shared_ptr<JackClient> Shared(const std::string& name = "Tavik");
  // The process's client if some part holds it (null otherwise).
  static std::shared_ptr<JackClient> Existing();

  explicit JackClient(std::string name);
  ~JackClient();
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  // Opens and activates the client unless it is open; false (with a reason) without a server.
  bool Open(std::string* error);
  jack_client_t* client() const { return client_; }
  bool IsOpen() const { return client_ != nullptr; }
  const std::string& name() const { return name_; }

  // Installs a user's process function (fn may be null: the slot does nothing).
  void SetUser(Slot slot, User* user, ProcessFn fn, void* arg);
  // Removes a user; returns after any cycle that may still run its function has ended.
  void RemoveUser(Slot slot);
  // Returns once a cycle that was running at the call has ended (at once without a server).
  void WaitCycle();
  // A function JACK's notification thread calls for every connection between any two ports made
  // (connected) or removed; one at a time, never on the process thread. Null removes it and
  // returns after a call under way has ended.
  using ConnectFn = void (*)(jack_port_id_t a, jack_port_id_t b, bool connected, void* arg);
  void SetConnectWatch(ConnectFn fn, void* arg);

  // Whether the server went away (shutdown callback) and the client is not yet back.
  bool Lost() const { return lost_.load(std::memory_order_acquire); }
  // One step of the 500 ms timer. Returns a warning once when the server was lost ("" else);
  // while it is lost, tries to open the client again and reattaches every user.
  std::string Watch();
  // While the server is lost: one try to open the client again and reattach every user.
  bool TryReconnect();
  // Remembers the connections of the client's ports, to restore them after a server loss
  // (Watch does it on every tick while the server runs).
  void Snapshot();

  // Closes the client (its threads end before this returns).
  void Close();

  static constexpr const char* kWarnServerLost =
      "JACK 서버와의 연결이 끊어졌습니다. 서버가 다시 실행되면 자동으로 다시 연결합니다.";

 private:
  static int Process(jack_nframes_t frames, void* arg);
  static void Shutdown(jack_status_t code, const char* reason, void* arg);
  static void PortConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* arg);
  bool OpenClient(std::string* error);
  bool RestoreConnections();  // true when every saved connection exists
  void Detach();

  std::string name_;
  jack_client_t* client_ = nullptr;
  std::atomic<ProcessFn> fn_[kSlots] = {nullptr, nullptr};
  std::atomic<void*> arg_[kSlots] = {nullptr, nullptr};
  User* users_[kSlots] = {nullptr, nullptr};
  // Odd while a cycle runs: RemoveUser waits for it to become even or change.
  std::atomic<std::uint32_t> cycle_{0};
  std::atomic<bool> lost_{false};
  std::atomic<ConnectFn> connectFn_{nullptr};
  std::atomic<void*> connectArg_{nullptr};
  std::atomic<int> connectCalls_{0};  // calls of connectFn_ under way
  bool warned_ = false;
  // Connections of our ports as (source, destination), and the client name they were seen under.
  std::vector<std::pair<std::string, std::string>> connections_;
  std::string snapshotName_;
  // After a reconnection, ticks left to wait for peers that are not back yet (20 = 10 s).
  static constexpr int kPendingTicks = 20;
  int pendingTicks_ = 0;
};

}  // namespace tavik
