#include "transfer/update_check.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerCopyIsCurrent, NeedsTheSameSizeAndATimeNoOlder) {
    constexpr int64_t kLocal = 1'800'000'000;
    // remote size, remote time, local size, current
    const struct {
        std::optional<uint64_t> size;
        std::optional<int64_t> modified;
        uint64_t localSize;
        bool current;
    } cases[] = {
        {10, kLocal, 10, true},
        {10, kLocal + 3600, 10, true},
        {10, kLocal - 1, 10, false},
        {11, kLocal, 10, false},
        {9, kLocal + 1, 10, false},
        {0, kLocal, 0, true},
        // The server told no time, or no size: the file is sent.
        {10, std::nullopt, 10, false},
        {std::nullopt, kLocal, 10, false},
        {std::nullopt, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        const RemoteFileStat remote{c.size, c.modified};
        EXPECT_EQ(ServerCopyIsCurrent(remote, c.localSize, kLocal), c.current)
            << "size " << (c.size ? std::to_string(*c.size) : "none") << ", time "
            << (c.modified ? std::to_string(*c.modified - kLocal) : "none") << ", local size "
            << c.localSize;
    }
}

}  // namespace
