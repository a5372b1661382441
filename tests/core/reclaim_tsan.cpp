// Readers on several threads load a published object and read all of it while a writer keeps
// replacing it, retiring the old one and collecting. Under ThreadSanitizer (and ASan) a free
// that comes too early is a reported race or use after free; the check word catches it too.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "core/reclaim.h"

namespace tavik {
namespace {

constexpr std::uint32_t kAlive = 0x600DF00Du;

struct Table {
  explicit Table(std::uint32_t v) { values.fill(v); }
  ~Table() { check = 0; }
  std::uint32_t check = kAlive;
  std::array<std::uint32_t, 64> values{};
};

TEST(ReclaimerConcurrency, ReadersNeverSeeAFreedObject) {
  Reclaimer r;
  std::atomic<Table*> current{new Table(0)};
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        Reclaimer::Reader in(r);
        const Table* p = current.load(std::memory_order_seq_cst);
        std::uint32_t first = p->values[0];
        for (std::uint32_t v : p->values)
          if (v != first) bad.fetch_add(1);
        if (p->check != kAlive) bad.fetch_add(1);
      }
    });
  for (std::uint32_t i = 1; i <= 3000; ++i) {
    Table* old = current.exchange(new Table(i), std::memory_order_seq_cst);
    r.Retire(std::unique_ptr<Table>(old));
    if (i % 500 == 0)
      r.Synchronize();
    else
      r.Collect();
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  r.Synchronize();
  EXPECT_EQ(r.Pending(), 0u);
  delete current.load();
}

}  // namespace
}  // namespace tavik
