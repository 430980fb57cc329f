#include "toolkit/libs/base/deadline.h"

#include <gtest/gtest.h>

#include <climits>

#include "toolkit/libs/base/clock.h"

namespace p2ptoolkit {
namespace {

constexpr uint32_t kHourMs = 3600 * 1000;

TEST(Deadline, IntTimeoutKeepsNoLimitAndClampsTheRest) {
    struct Case {
        uint32_t ms;
        int expected;
    } cases[] = {
        {0, 0},
        {1000, 1000},
        {static_cast<uint32_t>(INT_MAX), INT_MAX},
        {static_cast<uint32_t>(INT_MAX) + 1u, INT_MAX},
        {kInfinite - 1, INT_MAX},
        {kInfinite, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(intTimeoutMs(c.ms), c.expected) << c.ms;
}

TEST(Deadline, TimeoutLeftIsZeroOnceSpentAndNoLimitStays) {
    struct Case {
        uint32_t timeout;
        uint32_t elapsed;
        uint32_t left;
    } cases[] = {
        {1000, 0, 1000},
        {1000, 999, 1},
        {1000, 1000, 0},  // reached at the limit itself
        {1000, 5000, 0},
        {0, 0, 0},
        {kInfinite, 0, kInfinite},
        {kInfinite, kInfinite - 1, kInfinite},
        {kInfinite - 1, kInfinite - 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(timeoutLeft(c.timeout, c.elapsed), c.left) << c.timeout << " " << c.elapsed;
}

TEST(Deadline, TimeLeftIsCappedAndZeroOnceDue) {
    const int64_t now = monotonicMs();
    EXPECT_EQ(timeLeftAtMost(0, 1234), 1234u);  // no deadline
    EXPECT_EQ(timeLeftAtMost(0, kInfinite), kInfinite);
    EXPECT_EQ(timeLeftAtMost(now - 1, 1234), 0u);
    EXPECT_EQ(timeLeftAtMost(-1, 1234), 0u);  // one made due on purpose
    EXPECT_EQ(timeLeftAtMost(now + kHourMs, 1234), 1234u);
    const uint32_t left = timeLeftAtMost(now + kHourMs, kInfinite);
    EXPECT_GT(left, 0u);
    EXPECT_LE(left, kHourMs);
}

TEST(Deadline, DeadlineAfterATimeOutIsNoneForNoLimit) {
    EXPECT_EQ(deadlineAfter(kInfinite), 0);
    const int64_t before = monotonicMs();
    const int64_t deadline = deadlineAfter(kHourMs);
    EXPECT_GE(deadline, before + kHourMs);
    EXPECT_LE(deadline, monotonicMs() + kHourMs);
}

TEST(Deadline, SpendingTakesTheElapsedTimeOffTheBudget) {
    uint32_t remaining = kHourMs;
    EXPECT_TRUE(spendTimeSince(monotonicMs(), remaining));
    EXPECT_GT(remaining, 0u);
    EXPECT_LE(remaining, kHourMs);

    struct Case {
        const char* what;
        int64_t startFromNow;
    } used[] = {
        {"a budget used up", -int64_t(kHourMs)},
        {"a clock that went back", int64_t(kHourMs)},
    };
    for (const Case& c : used) {
        remaining = 1000;
        EXPECT_FALSE(spendTimeSince(monotonicMs() + c.startFromNow, remaining)) << c.what;
        EXPECT_EQ(remaining, 1000u) << c.what;
    }
}

}  // namespace
}  // namespace p2ptoolkit
