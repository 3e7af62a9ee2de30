#include "posix/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(WildcardMatch, MatchesStarsQuestionMarksAndLiteralBytes) {
    // pattern, name, matches
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "report.txt", true},
        {"*.*", "README", true},
        {"*.*", ".", true},
        {"*.*", ".hidden", true},
        {"*", "", true},
        {"*", "anything", true},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {"?", "", false},
        {"*.txt", "report.txt", true},
        {"*.txt", ".txt", true},
        {"*.txt", "report.txt.bak", false},
        {"*.txt", "report.TXT", false},
        {"Report.txt", "report.txt", false},
        {"report.txt", "report.txt", true},
        {"r?port.*", "report.c", true},
        {"r?port.*", "rport.c", false},
        {"???", "abc", true},
        {"???", "abcd", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*ab", "aab", true},
        {"a**b", "ab", true},
        {"*.*", "a", true},
        {"x*.*", "xyz", false},
        {"[ab].txt", "a.txt", false},
        {"[ab].txt", "[ab].txt", true},
        {"a\\*", "a\\bc", true},
        {"a\\*", "a*", false},
        {"a\\?", "a\\x", true},
        {"caf\xc3\xa9.*", "caf\xc3\xa9.txt", true},
        {"caf?.txt", "caf\xc3\xa9.txt", false},
        {"caf??.txt", "caf\xc3\xa9.txt", true},
        {"*\xc3\xa9", "caf\xc3\xa9", true},
        {"100%*", "100%s.txt", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
    }
}

TEST(WildcardMatch, ManyStarsAgainstALongNameStillAnswer) {
    const std::string name(4000, 'a');
    EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a", name));
}

}  // namespace
