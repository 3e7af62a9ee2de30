#include "transfer/rate_limit.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

// A moment far from the clock's epoch, so the first booking is not behind the schedule.
const RateLimit::Clock::time_point kStart = RateLimit::Clock::time_point() + std::chrono::hours(1);

milliseconds After(RateLimit::Clock::time_point moment) {
    return std::chrono::duration_cast<milliseconds>(moment - kStart);
}

TEST(RateLimit, BooksEachBlockAfterTheOnesBefore) {
    RateLimit limit(1000);
    // The run starts with at most kCatchUp's worth at once: these 100 bytes go at once.
    EXPECT_EQ(After(limit.Book(100, kStart)), milliseconds(0));
    EXPECT_EQ(After(limit.Book(1000, kStart)), milliseconds(1000));
    EXPECT_EQ(After(limit.Book(500, kStart + milliseconds(200))), milliseconds(1500));
    // A booking made before the schedule has run out waits its turn.
    EXPECT_EQ(After(limit.Book(1, kStart + milliseconds(1500))), milliseconds(1501));
}

TEST(RateLimit, APauseCatchesUpByTheCatchUpTimeAtMost) {
    RateLimit limit(1000);
    EXPECT_EQ(After(limit.Book(1000, kStart)), milliseconds(900));
    // Ten seconds without a byte: the next 300 bytes may not all go at once.
    EXPECT_EQ(After(limit.Book(300, kStart + milliseconds(10900))), milliseconds(11100));
    // A pause shorter than kCatchUp costs nothing.
    EXPECT_EQ(After(limit.Book(100, kStart + milliseconds(11150))), milliseconds(11200));
}

TEST(RateLimit, WorkersShareOneSchedule) {
    RateLimit limit(1 << 20);
    constexpr int kWorkers = 16;
    constexpr int kBlocks = 64;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&limit] {
            for (int b = 0; b < kBlocks; ++b) limit.Book(4096, kStart);
        });
    }
    for (auto& worker : workers) worker.join();
    // 16 x 64 x 4 KiB is 4 MiB: four seconds at 1 MiB/s, less the catch-up at the start.
    EXPECT_EQ(After(limit.Book(0, kStart)), milliseconds(4000) - RateLimit::kCatchUp);
}

TEST(RateLimit, BlocksCarryATenthOfASecondInWholeSteps) {
    // bytes per second, block limit for 4096-byte steps
    const struct {
        uint64_t rate;
        std::size_t block;
    } cases[] = {
        {1, 4096}, {40960, 4096}, {500 * 1024, 49152}, {2 << 20, 208896}, {1 << 30, 107372544},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RateLimit(c.rate).BlockLimit(4096), c.block) << c.rate;
    }
}

TEST(RateLimit, TakeWaitsForTheBytesTime) {
    RateLimit limit(100 * 1024);
    const auto start = RateLimit::Clock::now();
    limit.Take(10 * 1024);  // within the catch-up: at once
    limit.Take(20 * 1024);  // 0.3 s after the start of the schedule, which began 0.1 s back
    const auto waited = RateLimit::Clock::now() - start;
    EXPECT_GE(waited, milliseconds(190));
    EXPECT_LT(waited, milliseconds(2000));
}

}  // namespace
