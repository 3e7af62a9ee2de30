#include "console/run_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(RunProgressText, FilesBytesAndRate) {
    // files done, files all, bytes, seconds, text
    const struct {
        uint64_t done;
        uint64_t all;
        uint64_t bytes;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 2000, 0, 0.0, "0 of 2000 files, 0Bytes, 0Bytes/s"},
        {37, 2000, 151552, 2.0, "37 of 2000 files, 148KB, 74KB/s"},
        {2000, 2000, 8192000, 0.5, "2000 of 2000 files, 7.813MB, 15.63MB/s"},
        {1, 1, 1023, 1.0, "1 of 1 files, 1023Bytes, 1023Bytes/s"},
        {5, 9, 4096, 0.0, "5 of 9 files, 4KB, 0Bytes/s"},  // no time yet: no rate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunProgressText(c.done, c.all, c.bytes, c.seconds), c.text)
            << c.done << " of " << c.all << ", " << c.bytes << " bytes in " << c.seconds << " s";
    }
}

}  // namespace
