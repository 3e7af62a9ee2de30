// The /limit cap: the bytes per second that all the workers of a run send together. Every
// store reads its file in one loop (transfer/send_blocks.h), which asks here before it hands a
// block on, so the cap covers every protocol alike.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

class RateLimit {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimit(uint64_t bytesPerSecond);
    RateLimit(const RateLimit&) = delete;
    RateLimit& operator=(const RateLimit&) = delete;

    // The most one block should carry, so that the pacing stays smooth: a tenth of a second's
    // worth, whole multiples of step, at least one step.
    std::size_t BlockLimit(std::size_t step) const;

    // Books bytes on the run's schedule and returns when they may go: once the time they take at
    // the cap has passed, counted on from the bytes booked before. A schedule left behind by a
    // pause (a new file's request, a connection) catches up by kCatchUp at most, so no burst is
    // larger than that much time's worth.
    Clock::time_point Book(uint64_t bytes, Clock::time_point now);

    // Books bytes and waits until they may go, or until SIGINT or SIGTERM comes.
    void Take(uint64_t bytes);

    static constexpr std::chrono::milliseconds kCatchUp{100};

  private:
    const uint64_t bytesPerSecond_;
    std::mutex mutex_;
    Clock::time_point scheduled_{};  // where the bytes booked so far end
};
