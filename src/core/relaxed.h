// A value shared between threads where a word written whole is enough: every read and write is a
// relaxed atomic, so readers see either the old or the new value and ThreadSanitizer stays quiet.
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
  // Read-modify-write for values with a single writer thread; not an atomic increment.
  Relaxed& operator+=(T d) noexcept {
    store(load() + d);
    return *this;
  }
  Relaxed& operator-=(T d) noexcept {
    store(load() - d);
    return *this;
  }

 private:
  std::atomic<T> v_;
};

template <class T, std::size_t N>
using RelaxedArray = std::array<Relaxed<T>, N>;

}  // namespace tavik
