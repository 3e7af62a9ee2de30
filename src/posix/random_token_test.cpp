#include "posix/random_token.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RandomTokenTest, IsTwelveHexDigitsAndNewAtEveryCall) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string token = RandomToken();
        ASSERT_EQ(token.size(), 12u) << token;
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
