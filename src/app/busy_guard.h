// Keeps work that pumps window events (a soundfont load with its message boxes, the load-all
// progress walk, a reset that reloads the soundfont, the timer's own work) from being started a
// second time from inside itself: a timer tick or a click that arrives while such work runs
// finds the guard taken and does nothing. Window thread only.
#pragma once

#include <utility>

namespace tavik {

class BusyGuard {
 public:
  // Holds the guard until destroyed; false when the guard was already taken.
  class Scope {
   public:
    Scope() = default;
    Scope(Scope&& other) noexcept : guard_(std::exchange(other.guard_, nullptr)) {}
    Scope& operator=(Scope&&) = delete;
    Scope(const Scope&) = delete;
    ~Scope() {
      if (guard_ != nullptr) guard_->busy_ = false;
    }
    explicit operator bool() const { return guard_ != nullptr; }

   private:
    friend class BusyGuard;
    explicit Scope(BusyGuard* guard) : guard_(guard) {}
    BusyGuard* guard_ = nullptr;
  };

  [[nodiscard]] Scope TryEnter() {
    if (busy_) return Scope();
    busy_ = true;
    return Scope(this);
  }
  bool busy() const { return busy_; }

 private:
  bool busy_ = false;
};

}  // namespace tavik
