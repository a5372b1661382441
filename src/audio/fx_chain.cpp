/*
 * Edits never touch the snapshot in force: they copy it, change the copy and pass it to Publish.
 * The two audio calls load the pointer once and walk that one snapshot to its end. An edit
 * therefore counts from the next block, not in the middle of one.
 */
#include "audio/fx_chain.h"

#include <algorithm>
#include <cmath>

namespace tavik {

FxChain::FxChain() : current_(new Snapshot) {}

FxChain::~FxChain() { delete current_.load(); }

void FxChain::Publish(std::unique_ptr<Snapshot> next) {
  // Empty reads this copy, so it needs neither the lock nor a reader. It is set just ahead of the
  // pointer, so the two can differ for a moment.
  count_.store(next->count, std::memory_order_release);
  std::unique_ptr<Snapshot> old(current_.exchange(next.release(), std::memory_order_seq_cst));
  reclaim_.Retire(std::move(old));
  reclaim_.Collect();
}

// Call this after Remove or Replace: while the chain still lists the effect, a new block could
// pick it up.
void FxChain::Retire(std::unique_ptr<FxEffect> effect) {
  reclaim_.Retire(std::move(effect));
  reclaim_.Collect();
}

bool FxChain::Add(const Entry& e) {
  std::lock_guard<std::mutex> lock(writers_);
  const Snapshot* cur = current_.load(std::memory_order_acquire);
  if (cur->count >= kMaxEntries) return false;
  auto next = std::make_unique<Snapshot>();
  // Stepping past equal priorities keeps the order of adding: with 5, 3, 3, 1 in the chain, a new
  // 3 gets pos 3 and the 1 moves to index 4.
  int pos = 0;
  while (pos < cur->count && cur->entries[pos].priority >= e.priority) ++pos;
  std::copy(cur->entries, cur->entries + pos, next->entries);
  next->entries[pos] = e;
  std::copy(cur->entries + pos, cur->entries + cur->count, next->entries + pos + 1);
  next->count = cur->count + 1;
  Publish(std::move(next));
  return true;
}

bool FxChain::Remove(SynthHandle id, FxEffect** effect) {
  std::lock_guard<std::mutex> lock(writers_);
  const Snapshot* cur = current_.load(std::memory_order_acquire);
  auto next = std::make_unique<Snapshot>();
  bool found = false;
  for (int i = 0; i < cur->count; ++i) {
    // Only the first match is dropped; a second entry with the same id would stay.
    if (cur->entries[i].id == id && !found) {
      found = true;
      if (effect) *effect = cur->entries[i].effect;
      continue;
    }
    next->entries[next->count++] = cur->entries[i];
  }
  if (!found) return false;
  Publish(std::move(next));
  return true;
}

bool FxChain::Replace(SynthHandle id, FxEffect* effect) {
  std::lock_guard<std::mutex> lock(writers_);
  auto next = std::make_unique<Snapshot>(*current_.load(std::memory_order_acquire));
  Entry* e = std::find_if(next->entries, next->entries + next->count,
                          [id](const Entry& x) { return x.id == id; });
  if (e == next->entries + next->count) return false;
  e->effect = effect;
  Publish(std::move(next));
  return true;
}

void FxChain::ProcessFloat(SynthHandle owner, float* x, std::uint32_t frames) const {
  // Opened before the load below, as a snapshot loaded outside the reader could be freed during
  // the walk.
  Reclaimer::Reader in(reclaim_);
  const Snapshot* s = current_.load(std::memory_order_seq_cst);
  for (int i = 0; i < s->count; ++i) {
    const Entry& e = s->entries[i];
    if (e.proc)
      e.proc(e.id, owner, x, frames * 2 * sizeof(float), e.user);
    else if (e.effect)
      e.effect->Process(x, frames);
  }
}

void FxChain::Process16(SynthHandle owner, std::int16_t* x, std::uint32_t frames,
                        float* scratch) const {
  Reclaimer::Reader in(reclaim_);
  const Snapshot* s = current_.load(std::memory_order_seq_cst);
  for (int i = 0; i < s->count; ++i) {
    const Entry& e = s->entries[i];
    if (e.proc) {
      e.proc(e.id, owner, x, frames * 2 * sizeof(std::int16_t), e.user);
    } else if (e.effect) {
      for (std::uint32_t k = 0; k < frames * 2; ++k) scratch[k] = x[k] * (1.0f / 32768.0f);
      e.effect->Process(scratch, frames);
      for (std::uint32_t k = 0; k < frames * 2; ++k) {
        // The top is 32767 because 1.0 scales to 32768, which an int16 cannot hold.
        float v = std::clamp(scratch[k] * 32768.0f, -32768.0f, 32767.0f);
        x[k] = static_cast<std::int16_t>(std::lrint(v));
      }
    }
  }
}

}  // namespace tavik
