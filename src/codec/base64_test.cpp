#include "codec/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Decodes text with the given room; "refused" when Base64Decode returned false.
struct Decoded {
    bool stored;
    std::size_t count;
    std::string bytes;  // what the destination holds over the count (or the room, if smaller)
};

Decoded Decode(const std::string& text, std::size_t room = 64) {
    std::string out(room, '\x7f');
    std::size_t capacity = room;
    const bool stored = Base64Decode(text.data(), text.size(),
                                     reinterpret_cast<unsigned char*>(out.data()), &capacity);
    return {stored, capacity, out.substr(0, std::min(capacity, room))};
}

TEST(Base64Decode, SkipsEveryByteOutsideTheAlphabetWhereverItStands) {
    // token, decoded bytes
    const struct {
        std::string token;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QQ", "A"},
        {"QQ==QUJD", "\x41\x04\x14\x24"},
        {"QUJD", "ABC"},
        {"Q\nU J\r\nD", "ABC"},
        {"  QU\tJD  \n", "ABC"},
        {"=Q=U=J=D=", "ABC"},
        {"-_QUJD.*", "ABC"},
        {std::string("QU\0JD", 5), "ABC"},
        {"QU\xc3\xa9JD\x80\xff", "ABC"},
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYmE", "fooba"},
        {"Zm9vYg", "foob"},
        {"Zm9vY", "foo"},
        {"Q", ""},
        {"====", ""},
        {"AP/+", std::string("\0\xff\xfe", 3)},
        {"gN1mqPM7+1ATAqgrYV+BQQ==",
         "\x80\xdd\x66\xa8\xf3\x3b\xfb\x50\x13\x02\xa8\x2b\x61\x5f\x81\x41"},
    };
    for (const auto& c : cases) {
        const Decoded decoded = Decode(c.token);
        EXPECT_TRUE(decoded.stored) << "token '" << c.token << "'";
        EXPECT_EQ(decoded.count, c.bytes.size()) << "token '" << c.token << "'";
        EXPECT_EQ(decoded.bytes, c.bytes) << "token '" << c.token << "'";
    }
}

TEST(Base64Decode, StopsStoringAtTheFirstGroupThatDoesNotFitAndCountsOn) {
    // token, room, stored, count, bytes stored before the stop (then the untouched filler)
    const struct {
        std::string token;
        std::size_t room;
        bool stored;
        std::size_t count;
        std::string held;
    } cases[] = {
        {"QUJD", 3, true, 3, "ABC"},
        {"QUJD", 2, false, 3, "\x7f\x7f"},
        {"QUJDREVG", 5, false, 6, "ABC\x7f\x7f"},
        {"QUJDREVG", 6, true, 6, "ABCDEF"},
        {"QUJDREVGRw", 6, false, 7, "ABCDEF"},
        // Storing stays stopped even when a later group would still fit.
        {"QUJDREVGR", 2, false, 6, "\x7f\x7f"},
        {"", 0, true, 0, ""},
        {"Q", 0, true, 0, ""},
        {"QQ", 0, false, 1, ""},
    };
    for (const auto& c : cases) {
        const Decoded decoded = Decode(c.token, c.room);
        const std::string input = "token '" + c.token + "', room " + std::to_string(c.room);
        EXPECT_EQ(decoded.stored, c.stored) << input;
        EXPECT_EQ(decoded.count, c.count) << input;
        EXPECT_EQ(decoded.bytes, c.held) << input;
    }
}

TEST(Base64Decode, MissingArgumentsOnlyCountOrRefuse) {
    const std::string token = "QUJDREVG";
    std::size_t capacity = 100;
    EXPECT_FALSE(Base64Decode(token.data(), token.size(), nullptr, &capacity))
        << "a missing destination only counts";
    EXPECT_EQ(capacity, 6u);

    capacity = 100;
    EXPECT_FALSE(Base64Decode(token.data(), 0, nullptr, &capacity)) << "even for no input";
    EXPECT_EQ(capacity, 0u);

    unsigned char out[8] = {};
    capacity = 100;
    EXPECT_FALSE(Base64Decode(nullptr, 4, out, &capacity)) << "missing input";
    EXPECT_EQ(capacity, 100u);
    EXPECT_FALSE(Base64Decode(token.data(), token.size(), out, nullptr)) << "missing capacity";
}

TEST(Base64Decode, ReadsBackWhatTheEncoderWrites) {
    for (std::size_t n = 0; n < 70; ++n) {
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(i * 37 + n);
        const Decoded decoded = Decode(Encode(bytes), 70);
        EXPECT_TRUE(decoded.stored) << "length " << n;
        EXPECT_EQ(decoded.bytes, bytes) << "length " << n;
    }
}

}  // namespace
