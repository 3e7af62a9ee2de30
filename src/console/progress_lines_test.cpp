#include "console/progress_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint64_t GiB = uint64_t{1} << 30;

TEST(ProgressLines, GiveOneLinePerStepOfABlock) {
    // name, file size, sent before the block, block length, lines
    const struct {
        const char* name;
        uint64_t size;
        uint64_t sent;
        uint64_t count;
        std::string lines;
    } cases[] = {
        {"a.txt", 10000, 0, 10000,
         "\ra.txt: 4KB of 9.766KB (40%)...      "
         "\ra.txt: 8KB of 9.766KB (81%)...      "
         "\ra.txt: 9.766KB of 9.766KB (100%)...      "},
        {"a.txt", 4096, 0, 4096, "\ra.txt: 4KB of 4KB (100%)...      "},
        {"a.txt", 5, 0, 5, "\ra.txt: 5Bytes of 5Bytes (100%)...      "},
        {"a.txt", 5, 0, 0, ""},
        // A block after a short read starts its steps where that read ended.
        {"b", 20000, 10000, 8192,
         "\rb: 13.77KB of 19.53KB (70%)...      \rb: 17.77KB of 19.53KB (90%)...      "},
        // A file that grew after its size was taken, and one whose size was 0.
        {"g", 4096, 4096, 4096, "\rg: 8KB of 4KB (200%)...      "},
        {"z", 0, 0, 3, "\rz: 3Bytes of 0Bytes (100%)...      "},
        // Past 4 GiB the counts and the percentage stay exact.
        {"big.iso", 4 * GiB + 1, 4 * GiB - 4096, 4097,
         "\rbig.iso: 4GB of 4GB (99%)...      \rbig.iso: 4GB of 4GB (100%)...      "},
        // Names are text, never a format.
        {"50% %s", 7, 0, 7, "\r50% %s: 7Bytes of 7Bytes (100%)...      "},
    };
    for (const auto& c : cases) {
        ProgressLines progress(c.name, c.size);
        EXPECT_EQ(progress.For(c.sent, c.count), c.lines)
            << c.name << ", size " << c.size << ", sent " << c.sent << ", count " << c.count;
    }
}

TEST(ProgressLines, StartEachBlockAfresh) {
    ProgressLines progress("f", 8192);
    EXPECT_EQ(progress.For(0, 4096), "\rf: 4KB of 8KB (50%)...      ");
    EXPECT_EQ(progress.For(4096, 4096), "\rf: 8KB of 8KB (100%)...      ");
}

TEST(ProgressPercent, IsExactForEverySixtyFourBitPair) {
    // sent, size, percent
    const struct {
        uint64_t sent;
        uint64_t size;
        unsigned percent;
    } cases[] = {
        {0, 0, 100},
        {1, 3, 33},
        {2, 3, 66},
        {4 * GiB, 4 * GiB + 1, 99},
        {UINT64_MAX / 100, UINT64_MAX, 0},
        {UINT64_MAX / 100 + 1, UINT64_MAX, 1},  // sent * 100 needs more than 64 bits
        {UINT64_MAX - 1, UINT64_MAX, 99},
        {UINT64_MAX, UINT64_MAX, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPercent(c.sent, c.size), c.percent)
            << "sent " << c.sent << ", size " << c.size;
    }
}

}  // namespace
