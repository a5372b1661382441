// A value shared between threads where a word written whole is enough: every read and write is a
// relaxed atomic, so readers see either the old or the new value and ThreadSanitizer stays quiet.
// The read-modify-writes (+=, -=, exchange, compare_exchange) are single atomic operations, so
// two threads that both change a value never lose each other's update. Relaxed gives no ordering
// with other memory: publish data another thread reads through a release/acquire pair instead.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace tavik {

template <class T>
class Relaxed {
 public:
  constexpr Relaxed(T v = T{}) noexcept : v_(v) {}
  Relaxed(const Relaxed& o) noexcept : v_(o.load()) {}
  Relaxed& operator=(const Relaxed& o) noexcept {
    store(o.load());
    return *this;
  }
  Relaxed& operator=(T v) noexcept {
    store(v);
    return *this;
  }
  operator T() const noexcept { return load(); }
  T load() const noexcept { return v_.load(std::memory_order_relaxed); }
  void store(T v) noexcept { v_.store(v, std::memory_order_relaxed); }
  T exchange(T v) noexcept { return v_.exchange(v, std::memory_order_relaxed); }
  bool compare_exchange(T& expected, T desired) noexcept {
    return v_.compare_exchange_weak(expected, desired, std::memory_order_relaxed);
  }
  T fetch_add(T d) noexcept { return v_.fetch_add(d, std::memory_order_relaxed); }
  Relaxed& operator+=(T d) noexcept {
    v_.fetch_add(d, std::memory_order_relaxed);
    return *this;
  }
  Relaxed& operator-=(T d) noexcept {
    v_.fetch_sub(d, std::memory_order_relaxed);
    return *this;
  }

 private:
  std::atomic<T> v_;
};

template <class T, std::size_t N>
using RelaxedArray = std::array<Relaxed<T>, N>;

}  // namespace tavik
