#include "settings/login_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BreaksProtocolLine, FindsCarriageReturnsLineFeedsAndNulBytesOnly) {
    // text, whether it breaks a protocol line
    const struct {
        std::string text;
        bool breaks;
    } cases[] = {
        {"", false},
        {"secret", false},
        {"sec ret\t\x1b\x7f\xc3\xa9", false},
        {"secret\r\nDELE /victim.txt", true},
        {"a\rb", true},
        {"a\nb", true},
        {std::string("a\0b", 3), true},
        {"\r", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BreaksProtocolLine(c.text), c.breaks) << "text of " << c.text.size() << " bytes";
    }
}

}  // namespace
