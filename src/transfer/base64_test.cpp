#include "transfer/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Encode(const std::string& text, std::size_t capacity = 1024) {
    std::string out(capacity, '\x7f');
    std::size_t length = capacity;
    if (!EncodeBase64(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data(),
                      &length)) {
        return "<refused>";
    }
    EXPECT_EQ(out[length], '\0') << "token not terminated for input of " << text.size();
    return out.substr(0, length);
}

TEST(EncodeBase64, EncodesTheRfc4648Vectors) {
    // input, token
    const struct {
        std::string input;
        std::string token;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"user:pass", "dXNlcjpwYXNz"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.input), c.token) << "input: " << c.input;
}

TEST(EncodeBase64, TokensAreOneLineWhateverTheirLength) {
    // joined length, token length
    const struct {
        std::size_t n;
        std::size_t tokenLength;
    } cases[] = {{55, 76}, {56, 76}, {57, 76}, {58, 80}, {300, 400}, {747, 996}};
    for (const auto& c : cases) {
        const std::string token = Encode(std::string(c.n, 'x'));
        EXPECT_EQ(token.size(), c.tokenLength) << "joined length " << c.n;
        EXPECT_EQ(token.find_first_of("\r\n"), std::string::npos) << "joined length " << c.n;
    }
}

TEST(EncodeBase64, CapacityCheckRefusesFrom748BytesAndWritesNothing) {
    EXPECT_NE(Encode(std::string(747, 'a')), "<refused>");

    std::string out(1024, '#');
    std::size_t capacity = 1024;
    const std::string input(748, 'a');
    EXPECT_FALSE(EncodeBase64(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                              out.data(), &capacity));
    EXPECT_EQ(capacity, 1024u);
    EXPECT_EQ(out, std::string(1024, '#'));
}

TEST(EncodeBase64, SmallCapacitiesFollowTheSameRule) {
    // capacity, input length, accepted
    const struct {
        std::size_t capacity;
        std::size_t n;
        bool accepted;
    } cases[] = {{6, 3, true}, {5, 3, false}, {2, 0, true}, {1, 0, false}, {10, 6, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(std::string(c.n, 'z'), c.capacity) != "<refused>", c.accepted)
            << "capacity " << c.capacity << ", input length " << c.n;
    }
}

}  // namespace
