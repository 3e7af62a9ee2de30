// RetryDelay: whatever Retry-After a server sends, the wait is that many seconds capped at
// kLongestRetryAfter; without one it is the back-off within its jitter, from 0.8 s up to
// kLongestBackOff times 1.2, and never shorter for a later retry.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>

#include "property.h"
#include "settings/settings.h"
#include "transfer/retry_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    FuzzedDataProvider input(data, size);
    const int retry = input.ConsumeIntegralInRange<int>(1, kRetryLimit);
    const double jitter = input.ConsumeFloatingPointInRange<double>(0.8, 1.2);
    const auto retryAfter = input.ConsumeIntegral<int64_t>();

    const milliseconds wait = RetryDelay(retry, jitter, retryAfter);
    if (retryAfter >= 0) {
        REQUIRE(wait == (retryAfter >= kLongestRetryAfter.count()
                             ? milliseconds(kLongestRetryAfter)
                             : milliseconds(seconds(retryAfter))));
        return 0;
    }
    REQUIRE(wait >= milliseconds(800) && wait <= milliseconds(kLongestBackOff) * 6 / 5);
    REQUIRE(retry == kRetryLimit || RetryDelay(retry + 1, jitter, retryAfter) >= wait);
    return 0;
}
