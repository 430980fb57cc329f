#include "toolkit/libs/base/tickdeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "tests/support/eventually.h"
#include "toolkit/libs/base/clock.h"

namespace p2ptoolkit {
namespace {

TEST(TickDeadline, WithoutALimitNothingRunsOut) {
    gc::Ptr<CosmicTick> tick = CosmicTick::get();
    TickDeadline deadline(tick, kInfinite);
    EXPECT_FALSE(deadline.reached());
    EXPECT_FALSE(deadline.exceeded());
    EXPECT_EQ(deadline.wait(100), -1);
}

TEST(TickDeadline, WaitsAtLeastTheFloorAndAtMostIntMax) {
    gc::Ptr<CosmicTick> tick = CosmicTick::get();
    EXPECT_EQ(TickDeadline(tick, 0).wait(100), 100);
    EXPECT_EQ(TickDeadline(tick, kInfinite - 1).wait(100), INT_MAX);
    const int wait = TickDeadline(tick, 3600 * 1000).wait(100);
    EXPECT_GT(wait, 100);
    EXPECT_LE(wait, 3600 * 1000);
}

// A zero time-out is reached at once; it is exceeded only once the tick has
// moved on, which is the extra round that loops checking `exceeded` get.
TEST(TickDeadline, ReachedAtTheLimitExceededPastIt) {
    gc::Ptr<CosmicTick> tick = CosmicTick::get();
    TickDeadline deadline(tick, 0);
    EXPECT_TRUE(deadline.reached());
    EXPECT_TRUE(test::eventually([&] { return deadline.exceeded(); }, std::chrono::seconds(10)));
    EXPECT_GT(deadline.elapsed(), 0u);

    TickDeadline far(tick, 3600 * 1000);
    EXPECT_FALSE(far.reached());
    EXPECT_FALSE(far.exceeded());
}

}  // namespace
}  // namespace p2ptoolkit
