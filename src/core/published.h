// A table that the window thread replaces while the MIDI input threads read it: readers pin the
// current version for the length of one lookup; the writer swaps in a new version and waits until
// no lookup that could hold the old one is still running before handing the old one back. Readers
// never block, allocate or lock; the writer waits at most for the lookups in flight.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace tavik {

template <class T>
class Published {
 public:
  explicit Published(std::unique_ptr<T> initial) : cur_(initial.release()) {}
  ~Published() { delete cur_.load(); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  // Any thread. Keeps the version it saw alive until it goes out of scope.
  class Reader {
   public:
    explicit Reader(const Published& p) : p_(p) {
      p_.readers_.fetch_add(1, std::memory_order_seq_cst);
      t_ = p_.cur_.load(std::memory_order_seq_cst);
    }
    ~Reader() { p_.readers_.fetch_sub(1, std::memory_order_seq_cst); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    const T& operator*() const { return *t_; }
    const T* operator->() const { return t_; }

   private:
    const Published& p_;
    const T* t_;
  };

  // Writer thread only: the version in force (the writer is the only one that replaces it).
  T& Current() { return *cur_.load(std::memory_order_relaxed); }
  const T& Current() const { return *cur_.load(std::memory_order_relaxed); }

  // Writer thread only. Returns the old version once no reader can still see it.
  std::unique_ptr<T> Replace(std::unique_ptr<T> next) {
    T* old = cur_.exchange(next.release(), std::memory_order_seq_cst);
    // A reader that registered after this point sees the new version; one that registered
    // before may hold the old one, so wait for a moment with no reader at all.
    for (int spin = 0; readers_.load(std::memory_order_seq_cst) != 0; ++spin) {
      if (spin < 64)
        std::this_thread::yield();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::unique_ptr<T>(old);
  }

 private:
  std::atomic<T*> cur_;
  mutable std::atomic<int> readers_{0};
};

}  // namespace tavik
