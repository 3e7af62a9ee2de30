#include "console/control_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeControlBytes, WritesEveryControlByteAsHexAndLeavesTheRest) {
    using namespace std::string_literals;
    // text, bytes kept, escaped text
    const struct {
        std::string text;
        const char* kept;
        const char* escaped;
    } cases[] = {
        {"report.txt", "", "report.txt"},
        {"\x1b]0;owned\x07name.txt", "", "\\x1b]0;owned\\x07name.txt"},
        {"a\tb\rc\nd", "", "a\\x09b\\x0dc\\x0ad"},
        {"nul\0byte"s, "", "nul\\x00byte"},
        {"\x01\x1f\x20\x7e\x7f", "", "\\x01\\x1f ~\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "", "caf\xc3\xa9 \xe2\x82\xac"},
        {"csi\xc2\x9b"
         "2J \xc2\x80\xc2\x9f\xc2\xa0",
         "", "csi\\xc2\\x9b2J \\xc2\\x80\\xc2\\x9f\xc2\xa0"},
        {"trailing \xc2", "", "trailing \xc2"},
        {"550 a\x1b[2J:\nno\n", "\n", "550 a\\x1b[2J:\nno\n"},
        {"backslash \\x1b stays", "", "backslash \\x1b stays"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControlBytes(c.text, c.kept), c.escaped) << c.text;
    }
}

}  // namespace
