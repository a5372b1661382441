// The engine's owner thread with real callers: commands from several threads run on the owner,
// one at a time, each caller back only once its command ran; MIDI sources drain on the owner.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/owner.h"

namespace tavik {
namespace {

TEST(EngineOwnerThreads, CommandsRunOnTheOwnerOneAtATime) {
  Engine e;
  EngineOwner owner(e);
  int counter = 0;                   // plain on purpose: only the owner may touch it
  owner.Call([&] { counter = 1; });  // no thread yet: runs here
  EXPECT_EQ(counter, 1);
  owner.Start(0);
  e.Owner.store(&owner);
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        bool onOwner = false;
        OnEngine(e, [&] {
          onOwner = owner.OnOwner();
          ++counter;
        });
        ASSERT_TRUE(onOwner);
      }
    });
  for (auto& t : callers) t.join();
  int seen = 0;
  OnEngine(e, [&] { seen = counter; });
  EXPECT_EQ(seen, 1 + 4 * 500);
  e.Owner.store(nullptr);
  owner.Stop();
  EXPECT_EQ(counter, 1 + 4 * 500);
}

TEST(EngineOwnerThreads, SourcesDrainOnTheOwnerUntilRemoved) {
  Engine e;
  EngineOwner owner(e);
  owner.Start(0);
  struct Src {
    EngineOwner* owner;
    std::atomic<int> queued{0};
    int delivered = 0;  // owner only
    bool wrongThread = false;
  } src{&owner};
  owner.SetSource(
      1,
      [](void* u) {
        auto* s = static_cast<Src*>(u);
        if (!s->owner->OnOwner()) s->wrongThread = true;
        s->delivered += s->queued.exchange(0);
      },
      &src);
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) {
      src.queued.fetch_add(1);
      owner.Wake();
    }
  });
  producer.join();
  int delivered = 0;
  for (int tries = 0; tries < 100000 && delivered < 1000; ++tries) {
    owner.Wake();
    owner.Call([&] { delivered = src.delivered; });
  }
  EXPECT_EQ(delivered, 1000);
  owner.SetSource(1, nullptr, nullptr);
  src.queued.fetch_add(5);
  owner.Wake();
  owner.Stop();
  EXPECT_FALSE(src.wrongThread);
  EXPECT_EQ(src.delivered, 1000);  // nothing drained after the removal
  EXPECT_EQ(src.queued.load(), 5);
}

}  // namespace
}  // namespace tavik
