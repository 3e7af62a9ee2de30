#include "codec/ascii_case.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(AsciiLower, MakesOnlyTheAsciiCapitalsSmall) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const char expected = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c;
        EXPECT_EQ(AsciiLower(c), expected) << "byte " << byte;
    }
}

TEST(EqualsIgnoringAsciiCase, ComparesWholeWordsByAsciiLetterCaseOnly) {
    using namespace std::string_view_literals;
    // a, b, equal
    const struct {
        std::string_view a;
        std::string_view b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"Example.COM", "example.com", true},
        {"@[", "`{", false},  // the bytes just outside A-Z and a-z
        {"example.com", "example.co", false},
        {"example.co", "example.com", false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},  // no case outside ASCII
        {"a\0b"sv, "A\0B"sv, true},
        {"a\0b"sv, "a\0c"sv, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << "'" << c.a << "' '" << c.b << "'";
    }
}

}  // namespace
