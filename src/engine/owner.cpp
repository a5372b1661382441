#include "engine/owner.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>

#include "engine/engine.h"

namespace tavik {

namespace {
thread_local bool tConsuming = false;  // this thread is running the queued commands
}  // namespace

EngineOwner::EngineOwner(Engine& e) : engine_(e) {
  for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
  sem_init(&wake_, 0, 0);
}

EngineOwner::~EngineOwner() {
  Stop();
  sem_destroy(&wake_);
}

bool EngineOwner::Start(int rtPriority) {
  if (thread_.joinable()) return realTime_.load();
  stop_.store(false);
  alive_.store(true, std::memory_order_seq_cst);
  thread_ = std::thread([this] { Loop(); });
  ownerId_.store(thread_.get_id());
  if (rtPriority > 0) {
    sched_param p{};
    p.sched_priority = std::min(rtPriority, sched_get_priority_max(SCHED_FIFO));
    // Refused without the right (RLIMIT_RTPRIO, a real-time group): normal priority then.
    realTime_.store(pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &p) == 0);
  }
  return realTime_.load();
}

void EngineOwner::Stop() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  Wake();
  thread_.join();
  ownerId_.store(std::thread::id());
  realTime_.store(false);
  RunCommands();  // any that came after the thread's last look
}

bool EngineOwner::OnOwner() const {
  if (!alive_.load(std::memory_order_seq_cst)) return true;
  return ownerId_.load() == std::this_thread::get_id();
}

void EngineOwner::SetSource(int slot, DrainFn drain, void* user) {
  if (slot < 0 || slot >= kSources) return;
  // On the owner: once this returns, no drain of the old source is running or will run.
  Call([&] { sources_[static_cast<std::size_t>(slot)] = {drain, user}; });
}

void EngineOwner::Wake() { sem_post(&wake_); }

bool EngineOwner::Push(Thunk fn, void* arg, std::atomic<bool>* done) {
  std::size_t pos = head_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& c = cells_[pos & (kCapacity - 1)];
    const std::size_t seq = c.seq.load(std::memory_order_acquire);
    const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
    if (diff == 0) {
      if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        c.fn = fn;
        c.arg = arg;
        c.done = done;
        c.seq.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // full
    } else {
      pos = head_.load(std::memory_order_relaxed);
    }
  }
}

void EngineOwner::RunCommands() {
  while (consuming_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  tConsuming = true;
  for (;;) {
    const std::size_t pos = tail_.load(std::memory_order_relaxed);
    Cell& c = cells_[pos & (kCapacity - 1)];
    if (c.seq.load(std::memory_order_acquire) != pos + 1) break;
    Thunk fn = c.fn;
    void* arg = c.arg;
    std::atomic<bool>* done = c.done;
    c.seq.store(pos + kCapacity, std::memory_order_release);
    tail_.store(pos + 1, std::memory_order_relaxed);
    fn(arg);
    commandsRun_.fetch_add(1, std::memory_order_relaxed);
    // The caller's flag lives on its stack: after the store it may be gone, so the wake-up goes
    // through a counter of our own.
    done->store(true, std::memory_order_release);
    completed_.fetch_add(1, std::memory_order_release);
    completed_.notify_all();
  }
  tConsuming = false;
  consuming_.clear(std::memory_order_release);
}

void EngineOwner::Submit(Thunk fn, void* arg) {
  if (OnOwner()) {
    // Commands queued before this one still go first (unless they are running now, around it).
    if (!tConsuming && !Running()) RunCommands();
    fn(arg);
    commandsRun_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::atomic<bool> done{false};
  while (!Push(fn, arg, &done)) {
    Wake();
    std::this_thread::yield();
  }
  Wake();
  // The thread may have ended after its last look at the queue: run it here then.
  if (!alive_.load(std::memory_order_seq_cst)) RunCommands();
  while (!done.load(std::memory_order_acquire)) {
    const std::uint64_t seen = completed_.load(std::memory_order_acquire);
    if (done.load(std::memory_order_acquire)) break;
    completed_.wait(seen, std::memory_order_acquire);
  }
}

void EngineOwner::Loop() {
  for (;;) {
    while (sem_wait(&wake_) != 0 && errno == EINTR) {
    }
    RunCommands();
    for (const Source& s : sources_)
      if (s.drain) s.drain(s.user);
    if (stop_.load()) break;
  }
  alive_.store(false, std::memory_order_seq_cst);
  RunCommands();
  for (const Source& s : sources_)
    if (s.drain) s.drain(s.user);
}

}  // namespace tavik
