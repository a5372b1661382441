// The one thread that owns an Engine. It alone reads and writes the engine's tables and makes the
// engine's calls to the synthesizer: MIDI input reaches it through the sources it drains (the MIDI
// system queues messages and wakes it), and every other thread (the window, the 500 ms timer, font
// loading, signal handling) hands it commands through a lock-free queue and waits for them (Call).
// Every wake runs the queued commands, then the MIDI queued by then: a reset from the window never
// lands inside a MIDI message, and no value is read on one thread and written back on another.
//
// Before Start and after Stop the thread that calls is the owner (tests, the render and trace
// tools, start-up and shut-down): Call then runs the command at once.
#pragma once

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <utility>

#include "engine/engine.h"

namespace tavik {

class EngineOwner {
 public:
  explicit EngineOwner(Engine& e);
  ~EngineOwner();
  EngineOwner(const EngineOwner&) = delete;
  EngineOwner& operator=(const EngineOwner&) = delete;

  // Starts the owner thread. rtPriority > 0 asks for SCHED_FIFO at that priority (the JACK
  // client's own, where JACK runs); where the system refuses, the thread runs at normal priority.
  // Returns whether it got real-time priority.
  bool Start(int rtPriority);
  // Runs what is queued, then ends the thread; the calling thread is the owner afterwards.
  void Stop();
  bool Running() const { return alive_.load(std::memory_order_acquire); }
  // Whether the calling thread is the owner now.
  bool OnOwner() const;
  bool RealTime() const { return realTime_.load(std::memory_order_relaxed); }

  // A MIDI source: drain(user) delivers everything the source has queued; it runs on the owner
  // on every wake. slot 0..kSources-1; a null drain removes the source. Once SetSource returns, the
  // old source's drain never runs again.
  using DrainFn = void (*)(void* user);
  static constexpr int kSources = 4;
  void SetSource(int slot, DrainFn drain, void* user);

  // Any thread, the real-time ones included: never blocks or allocates.
  void Wake();

  // Runs f() on the owner and returns once it ran. Callers are never real-time threads.
  template <class F>
  void Call(F&& f) {
    using Fn = std::remove_reference_t<F>;
    Submit([](void* p) { (*static_cast<Fn*>(p))(); }, static_cast<void*>(std::addressof(f)));
  }

  // Commands that ran (for tests and the trace).
  std::uint64_t CommandsRun() const { return commandsRun_.load(std::memory_order_relaxed); }

 private:
  using Thunk = void (*)(void*);
  struct Cell {
    std::atomic<std::size_t> seq{0};
    Thunk fn = nullptr;
    void* arg = nullptr;
    std::atomic<bool>* done = nullptr;
  };
  static constexpr std::size_t kCapacity = 64;  // power of two; callers wait for room

  void Submit(Thunk fn, void* arg);
  bool Push(Thunk fn, void* arg, std::atomic<bool>* done);
  // Runs the queued commands; one consumer at a time (the owner, or a caller once it ended).
  void RunCommands();
  void Loop();

  Engine& engine_;
  std::array<Cell, kCapacity> cells_;
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
  std::atomic_flag consuming_;
  struct Source {
    DrainFn drain = nullptr;
    void* user = nullptr;
  };
  std::array<Source, kSources> sources_{};  // owner only
  sem_t wake_;
  std::atomic<bool> stop_{false}, alive_{false}, realTime_{false};
  std::atomic<std::thread::id> ownerId_{};
  std::atomic<std::uint64_t> commandsRun_{0};
  std::atomic<std::uint64_t> completed_{0};  // callers wait on it for their command
  std::thread thread_;
};

// Runs f() on the engine's owner and returns once it ran; at once where no owner thread runs. Every
// thread but the owner changes the engine (and reads what it cannot read from an atomic or a
// published copy) only through this.
template <class F>
void OnEngine(Engine& e, F&& f) {
  if (EngineOwner* o = e.Owner.load(std::memory_order_acquire))
    o->Call(std::forward<F>(f));
  else
    f();
}

}  // namespace tavik
