#include "transfer/rate_limit.h"

#include <algorithm>
#include <thread>

#include "posix/stop_signal.h"

namespace {

// How long a wait sleeps at once before it looks for a stop signal again.
constexpr std::chrono::milliseconds kWakeInterval{100};

}  // namespace

RateLimit::RateLimit(uint64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

std::size_t RateLimit::BlockLimit(std::size_t step) const {
    const uint64_t tenth = bytesPerSecond_ / 10 / step * step;
    return static_cast<std::size_t>(std::max<uint64_t>(tenth, step));
}

RateLimit::Clock::time_point RateLimit::Book(uint64_t bytes, Clock::time_point now) {
    const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(bytes) / static_cast<double>(bytesPerSecond_)));
    const std::lock_guard lock(mutex_);
    scheduled_ = std::max(scheduled_, now - std::chrono::duration_cast<Clock::duration>(kCatchUp)) +
                 duration;
    return scheduled_;
}

void RateLimit::Take(uint64_t bytes) {
    const Clock::time_point until = Book(bytes, Clock::now());
    for (Clock::time_point now = Clock::now(); now < until && StopSignal() == 0;
         now = Clock::now()) {
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kWakeInterval));
    }
}
