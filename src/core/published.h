// A table that the window thread replaces while the MIDI input threads read it: readers pin the
// current version for the length of one lookup; the writer swaps in a new version and gets the
// old one back once no lookup that could hold it is still running (core/reclaim.h). Readers
// never block, allocate or lock; the writer waits at most for the lookups in flight.
#pragma once

#include <atomic>
#include <memory>

#include "core/reclaim.h"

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
    explicit Reader(const Published& p)
        : in_(p.reclaim_), t_(p.cur_.load(std::memory_order_seq_cst)) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    const T& operator*() const { return *t_; }
    const T* operator->() const { return t_; }

   private:
    Reclaimer::Reader in_;  // entered before t_ is loaded (member order)
    const T* t_;
  };

  // Writer thread only: the version in force (the writer is the only one that replaces it).
  T& Current() { return *cur_.load(std::memory_order_relaxed); }
  const T& Current() const { return *cur_.load(std::memory_order_relaxed); }

  // Writer thread only. Returns the old version once no reader can still see it.
  std::unique_ptr<T> Replace(std::unique_ptr<T> next) {
    std::unique_ptr<T> old(cur_.exchange(next.release(), std::memory_order_seq_cst));
    reclaim_.Synchronize();
    return old;
  }

 private:
  std::atomic<T*> cur_;
  Reclaimer reclaim_;
};

}  // namespace tavik
