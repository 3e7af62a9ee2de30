#include "console/size_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = KiB * 1024;
constexpr uint64_t GiB = MiB * 1024;
constexpr uint64_t TiB = GiB * 1024;
constexpr uint64_t PiB = TiB * 1024;
constexpr uint64_t EiB = PiB * 1024;

TEST(FormatSize, PinsTheRoundingAndUnitEdges) {
    // count, text
    const struct {
        uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0Bytes"},
        {1, "1Bytes"},
        {1023, "1023Bytes"},
        {1024, "1KB"},
        {1025, "1.001KB"},  // 1.000977 rounds up at the fourth digit
        {1536, "1.5KB"},
        {10000, "9.766KB"},
        {102656, "100.3KB"},            // 100.25: a half rounds up
        {102400 + 256 - 1, "100.2KB"},  // just below that half rounds down
        {1024 * 1000 - 52, "999.9KB"},  // 999.9492 rounds down
        {1024 * 1000 - 51, "1000KB"},   // 999.9502 rounds up to "1000"
        {1048575, "1024KB"},            // 1023.999 keeps its unit
        {MiB, "1MB"},
        {123456789, "117.7MB"},
        {4294967295, "4GB"},
        {4294967296, "4GB"},
        {5 * GiB + GiB / 2, "5.5GB"},
        {TiB, "1TB"},
        {PiB, "1PB"},
        {EiB, "1EB"},
        // The smallest count at or above 1.0005EB, and the one below it: a double cannot tell
        // the two apart.
        {1153497965359150400u, "1.001EB"},
        {1153497965359150399u, "1EB"},
        {UINT64_MAX, "16EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.count), c.text) << "count " << c.count;
}

TEST(FormatSizeInto, HasRoomForTheLongestText) {
    char text[kSizeTextCapacity];
    const std::size_t length = FormatSizeInto(1023, text);
    EXPECT_EQ(std::string(text, length), "1023Bytes");
    EXPECT_EQ(length, kSizeTextCapacity);
}

}  // namespace
