#include "net/url_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeUrlSegment, KeepsUnreservedBytesAndEncodesTheRest) {
    struct Case {
        std::string name;
        std::string escaped;
    };
    const Case cases[] = {
        // name, escaped
        {"", ""},
        {"report.txt", "report.txt"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b#1%.txt", "a%20b%231%25.txt"},
        {"x/y?z", "x%2Fy%3Fz"},
        {"+&=;:@!$'()*,", "%2B%26%3D%3B%3A%40%21%24%27%28%29%2A%2C"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
        {std::string("a\0b", 3), "a%00b"},
        {"\r\n\t", "%0D%0A%09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeUrlSegment(c.name), c.escaped) << "name: " << c.name;
    }
}

}  // namespace
