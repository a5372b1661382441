// The one way this program frees data that other threads may still be reading: a writer takes
// an object out of sight (swaps the published pointer) and retires it; it is freed once every
// reader that could have seen it has left.
//
// Readers (any thread, the real-time ones included) wrap each use of published data in a
// Reclaimer::Reader and load the published pointer inside it with a seq_cst load. A Reader does
// one load and two atomic increments: it never allocates, locks or waits. Writers (never a
// real-time thread) call Retire, then Collect now and then (the next write, or the 500 ms
// tick); Synchronize waits instead, for the few places that must know an object is unused
// before they go on (a stream being freed, a table handed back to its caller).
//
// How: readers count themselves in one of two counters, chosen by the parity of an epoch. An
// object retired in epoch e may be freed once the epoch has moved past e, which needs the other
// counter to have been empty, and then the counter of e has been empty: a reader that entered
// before the object was retired sits in one of the two and holds up one of those steps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavik {

class Reclaimer {
 public:
  Reclaimer() = default;
  // No reader may be left; what is still retired is freed.
  ~Reclaimer() {
    for (const Retired& r : retired_) r.free(r.p);
  }
  Reclaimer(const Reclaimer&) = delete;
  Reclaimer& operator=(const Reclaimer&) = delete;

  // Any thread. What the reader loads while it exists stays allocated until it goes.
  class Reader {
   public:
    explicit Reader(const Reclaimer& r)
        : n_(&r.active_[r.epoch_.load(std::memory_order_seq_cst) & 1]) {
      n_->fetch_add(1, std::memory_order_seq_cst);
    }
    ~Reader() { n_->fetch_sub(1, std::memory_order_seq_cst); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

   private:
    std::atomic<int>* n_;
  };

  // Writer threads. `p` must already be out of readers' reach (unpublished).
  void Retire(void* p, void (*free)(void*)) {
    std::lock_guard<std::mutex> lock(m_);
    retired_.push_back({p, free, epoch_.load(std::memory_order_seq_cst)});
  }
  template <class T>
  void Retire(std::unique_ptr<T> p) {
    using Object = std::remove_const_t<T>;
    if (p)
      Retire(const_cast<Object*>(p.release()), [](void* q) { delete static_cast<Object*>(q); });
  }

  // Writer threads, never waits: frees what no reader can hold any more and moves the epoch
  // on for the rest. Two calls with no reader in between free everything retired before them.
  void Collect() {
    std::lock_guard<std::mutex> lock(m_);
    Step();
  }

  // Writer threads, never while this thread holds a Reader of this reclaimer: returns once
  // every reader that existed at the call has left, with everything retired before it freed.
  // Readers never wait, so this is short. `giveUp` is asked between looks; when it says true
  // the wait ends early and the result is false (nothing unsafe is freed).
  template <class GiveUp>
  bool Synchronize(GiveUp giveUp) {
    std::lock_guard<std::mutex> lock(m_);
    for (int pass = 0; pass < 2; ++pass) {
      const std::uint64_t e = epoch_.load(std::memory_order_seq_cst);
      for (int spin = 0; active_[(e + 1) & 1].load(std::memory_order_seq_cst) != 0; ++spin) {
        if (giveUp()) return false;
        if (spin < 64)
          std::this_thread::yield();
        else
          std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      FreeBefore(e);
      epoch_.store(e + 1, std::memory_order_seq_cst);
    }
    return true;
  }
  void Synchronize() {
    Synchronize([] { return false; });
  }

  // Writer threads: objects retired and not yet freed.
  std::size_t Pending() const {
    std::lock_guard<std::mutex> lock(m_);
    return retired_.size();
  }

 private:
  struct Retired {
    void* p;
    void (*free)(void*);
    std::uint64_t epoch;
  };

  // With m_ held.
  void Step() {
    const std::uint64_t e = epoch_.load(std::memory_order_seq_cst);
    // Readers of the epoch before e are gone: what was retired before e is unreachable.
    if (active_[(e + 1) & 1].load(std::memory_order_seq_cst) != 0) return;
    FreeBefore(e);
    if (!retired_.empty()) epoch_.store(e + 1, std::memory_order_seq_cst);
  }
  void FreeBefore(std::uint64_t e) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < retired_.size(); ++i) {
      if (retired_[i].epoch < e)
        retired_[i].free(retired_[i].p);
      else
        retired_[kept++] = retired_[i];
    }
    retired_.resize(kept);
  }

  std::atomic<std::uint64_t> epoch_{0};
  mutable std::atomic<int> active_[2] = {0, 0};
  mutable std::mutex m_;  // writers only
  std::vector<Retired> retired_;
};

}  // namespace tavik
