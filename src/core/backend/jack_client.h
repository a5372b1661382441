// The one JACK client of the process, "Tavik": the MIDI inputs and the audio outputs are ports of
// this client, so Tavik shows up in the JACK graph as a single client.
//
// Each part using it (MIDI input, audio output) is a User with a process slot. The client's
// process callback runs the MIDI slot first, then the audio slot. A message is stamped with its
// frame's time (CycleStartNs plus its offset) and heard one period later at the same offset: the
// thread that turns it into synthesizer events runs between the cycles.
//
// When the server goes away, JACK calls a shutdown callback; it only raises a flag. jackd calls
// the info-shutdown one, PipeWire's JACK layer only the plain one, so both are registered. A
// server can also vanish without a word: the window thread's timer (Watch) treats a process
// callback that has not run for kStallSeconds, or a server that no longer lists our ports, like
// a goodbye. From then on Watch reports the loss once and tries to open the client again; when
// the server is back, every user registers its ports again and restores its connections. The
// dead client is closed on a thread of its own (a hung server would hold the window thread
// there), and no new client opens before it is closed.
//
// A server may change its rate and period while we run (PipeWire does when the graph's clock
// changes). The period needs nothing: the users' process functions take whatever frame count a
// cycle brings, from preallocated buffers. The rate is kept in Rate() as the server reports it;
// a user whose audio was made for another rate checks it (see JackAudioOutput).
//
// Threads: every member runs on the window thread, except the process, shutdown, rate and
// period callbacks, and Rate()/Period(), which any thread may read.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/reclaim.h"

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

  // Whether the server went away (shutdown callback, or the watch) and the client is not yet
  // back.
  bool Lost() const { return lost_.load(std::memory_order_acquire); }
  // The server's sample rate and period in frames as last reported (0 before the client opens).
  // Any thread; the process thread may read them on every cycle.
  std::uint32_t Rate() const { return rate_.load(std::memory_order_acquire); }
  std::uint32_t Period() const { return period_.load(std::memory_order_relaxed); }
  // Process thread: when the current cycle's first frame began (CLOCK_MONOTONIC ns).
  std::int64_t CycleStartNs() const { return cycleStartNs_.load(std::memory_order_relaxed); }
  // One step of the 500 ms timer. Returns a warning once when the server was lost ("" else);
  // while it is lost, tries to open the client again and reattaches every user.
  std::string Watch();
  // While the server is lost: one try to open the client again and reattach every user.
  bool TryReconnect();
  // Remembers the connections of the client's ports, to restore them after a server loss
  // (Watch does it on every tick while the server runs).
  void Snapshot();

  // The real-time priority of the client's process thread (jack_client_real_time_priority);
  // 0 without a client or where the server runs without real-time scheduling.
  int RealTimePriority() const;
  // The same for the process's client, where one is open; -1 without one. Any thread but the
  // process thread.
  static int ExistingRealTimePriority();

  // Closes the client (its threads end before this returns).
  void Close();

  static constexpr const char* kWarnServerLost =
      "JACK 서버와의 연결이 끊어졌습니다. 서버가 다시 실행되면 자동으로 다시 연결합니다.";
  // A process callback that has not run for this long while the client is active means the
  // server is gone (a period is milliseconds; even a loaded machine runs one within this).
  static constexpr int kStallSeconds = 3;

 private:
  static int Process(jack_nframes_t frames, void* arg);
  static void Shutdown(jack_status_t code, const char* reason, void* arg);
  static void PortConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* arg);
  static void PlainShutdown(void* arg);
  static int SampleRateChanged(jack_nframes_t rate, void* arg);
  static int PeriodChanged(jack_nframes_t frames, void* arg);
  bool OpenClient(std::string* error);
  bool RestoreConnections();  // true when every saved connection exists
  void Detach();           // the users let go of the dead client, which is closed in the background
  bool OldClientClosed();  // whether the client Detach let go of is closed
  // The watch for a server that went without a word: true when it is to be taken as gone;
  // `stalled` says whether no cycle ran since the last tick.
  bool SilentlyGone(bool* stalled);

  std::string name_;
  jack_client_t* client_ = nullptr;
  std::atomic<ProcessFn> fn_[kSlots] = {nullptr, nullptr};
  std::atomic<void*> arg_[kSlots] = {nullptr, nullptr};
  User* users_[kSlots] = {nullptr, nullptr};
  // Cycles are its readers: RemoveUser waits until the cycles under way have ended.
  Reclaimer inCycle_;
  std::atomic<std::uint32_t> cycle_{0};              // cycles run, for the watch of a silent server
  std::atomic<jack_client_t*> procClient_{nullptr};  // the client whose cycles run
  std::atomic<std::int64_t> cycleStartNs_{0};        // written by the process thread
  std::atomic<bool> lost_{false};
  std::atomic<ConnectFn> connectFn_{nullptr};
  std::atomic<void*> connectArg_{nullptr};
  Reclaimer inConnect_;  // readers: calls of connectFn_ under way
  std::atomic<std::uint32_t> rate_{0}, period_{0};
  bool warned_ = false;
  // The watch: the cycle count last seen and when it last moved; our ports in the last snapshot
  // and the ticks in a row that found none of them.
  std::uint32_t seenCycle_ = 0;
  std::chrono::steady_clock::time_point seenAt_{};
  int ownPorts_ = 0;
  int portsMissing_ = 0;
  std::thread closer_;                         // closes a dead client (Detach)
  std::shared_ptr<std::atomic<bool>> closed_;  // set by closer_ once jack_client_close returned
  // Connections of our ports as (source, destination), and the client name they were seen under.
  std::vector<std::pair<std::string, std::string>> connections_;
  std::string snapshotName_;
  // After a reconnection, ticks left to wait for peers that are not back yet (20 = 10 s).
  static constexpr int kPendingTicks = 20;
  int pendingTicks_ = 0;
};

}  // namespace tavik
