// The processors and effects attached to one output (a stream's mix or one channel), run in
// priority order, higher first; among equal priorities the one added first runs first.
//
// Threads: Add and Remove come from the window (or MIDI) threads and are serialised by a mutex
// the audio thread never takes. They build a new snapshot aside and publish it with one atomic
// pointer store; the audio thread only loads that pointer, inside a Reclaimer reader. Replaced
// snapshots and the effects handed to Retire are freed by a later edit once no block can still
// be running on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/fx_effect.h"
#include "core/reclaim.h"
#include "core/synth.h"

namespace tavik {

class FxChain {
 public:
  static constexpr int kMaxEntries = 32;

  struct Entry {
    SynthHandle id = 0;
    int priority = 0;
    DspProc proc = nullptr;  // either a processor ...
    void* user = nullptr;
    FxEffect* effect = nullptr;  // ... or an effect (owned by whoever added it)
  };

  FxChain();
  ~FxChain();
  FxChain(const FxChain&) = delete;
  FxChain& operator=(const FxChain&) = delete;

  bool Add(const Entry& e);  // false when the chain is full
  // Removes the entry; its effect (if any) is returned so the owner can retire it.
  bool Remove(SynthHandle id, FxEffect** effect = nullptr);
  // Puts another effect object in an entry's place (same position); false when no entry has id.
  bool Replace(SynthHandle id, FxEffect* effect);
  // An effect taken out by Remove or Replace, freed once no block can still be running it.
  void Retire(std::unique_ptr<FxEffect> effect);
  // Snapshots and effects retired and not yet freed.
  std::size_t Pending() const { return reclaim_.Pending(); }
  bool Empty() const { return count_.load(std::memory_order_acquire) == 0; }

  // Audio thread. `owner` is the handle the processors receive as their channel.
  void ProcessFloat(SynthHandle owner, float* interleaved, std::uint32_t frames) const;
  // 16-bit stream output: processors get the 16-bit samples; effects run on a float copy in
  // `scratch` (at least 2 * frames floats).
  void Process16(SynthHandle owner, std::int16_t* interleaved, std::uint32_t frames,
                 float* scratch) const;

 private:
  struct Snapshot {
    int count = 0;
    Entry entries[kMaxEntries];
  };
  // With writers_ held: makes `next` the snapshot in force and retires the one it replaces.
  void Publish(std::unique_ptr<Snapshot> next);

  std::atomic<Snapshot*> current_;
  std::atomic<int> count_{0};  // entries of the current snapshot
  std::mutex writers_;
  Reclaimer reclaim_;
};

}  // namespace tavik
