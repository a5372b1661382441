#include "core/reclaim.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavik {
namespace {

// Counts its own destruction, so a test sees exactly when the reclaimer frees it.
struct Tracked {
  explicit Tracked(int* freed) : freed_(freed) {}
  ~Tracked() { ++*freed_; }
  int* freed_;
};

TEST(Reclaimer, KeepsWhatAReaderMayHoldUntilItLeaves) {
  Reclaimer r;
  int freed = 0;
  {
    auto reader = std::make_unique<Reclaimer::Reader>(r);
    r.Retire(std::make_unique<Tracked>(&freed));
    for (int i = 0; i < 5; ++i) r.Collect();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(r.Pending(), 1u);
    reader.reset();
  }
  r.Collect();
  r.Collect();
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(r.Pending(), 0u);
}

TEST(Reclaimer, ReadersThatCameLaterDoNotHoldItUp) {
  Reclaimer r;
  int freed = 0;
  r.Retire(std::make_unique<Tracked>(&freed));
  r.Collect();  // moves past the epoch it was retired in
  Reclaimer::Reader later(r);
  r.Collect();
  EXPECT_EQ(freed, 1);
  // An object retired while `later` reads is kept for it.
  r.Retire(std::make_unique<Tracked>(&freed));
  for (int i = 0; i < 5; ++i) r.Collect();
  EXPECT_EQ(freed, 1);
}

TEST(Reclaimer, SynchronizeFreesAtOnceWithoutReadersAndGivesUpWhileOneStays) {
  Reclaimer r;
  int freed = 0;
  r.Retire(std::make_unique<Tracked>(&freed));
  r.Synchronize();
  EXPECT_EQ(freed, 1);

  r.Retire(std::make_unique<Tracked>(&freed));
  {
    Reclaimer::Reader stays(r);
    int looks = 0;
    EXPECT_FALSE(r.Synchronize([&] { return ++looks > 100; }));
    EXPECT_EQ(freed, 1);
  }
  EXPECT_TRUE(r.Synchronize([] { return false; }));
  EXPECT_EQ(freed, 2);
}

TEST(Reclaimer, FreesWhatIsLeftWhenDestroyed) {
  int freed = 0;
  {
    Reclaimer r;
    r.Retire(std::make_unique<Tracked>(&freed));
    r.Retire(std::make_unique<Tracked>(&freed));
  }
  EXPECT_EQ(freed, 2);
}

}  // namespace
}  // namespace tavik
