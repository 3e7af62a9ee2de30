#include "codec/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(Sha256, GivesTheDigestsOfKnownStreams) {
    // stream, digest (FIPS 180-4 examples and the empty stream)
    const struct {
        std::string stream;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        Sha256 whole;
        whole.Add(c.stream.data(), c.stream.size());
        EXPECT_EQ(whole.HexDigest(), c.digest) << c.stream.substr(0, 60);
        // Fed in uneven pieces, the stream hashes the same.
        Sha256 pieces;
        for (std::size_t at = 0, step = 1; at < c.stream.size(); at += step, step = step * 3 + 1) {
            pieces.Add(c.stream.data() + at, std::min(step, c.stream.size() - at));
        }
        EXPECT_EQ(pieces.HexDigest(), c.digest) << c.stream.substr(0, 60);
    }
}

TEST(Sha256, StartsAfreshAfterADigest) {
    Sha256 hash;
    hash.Add("xyz", 3);
    hash.HexDigest();
    hash.Add("abc", 3);
    EXPECT_EQ(hash.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Md5, GivesTheDigestsOfKnownStreams) {
    // stream, digest (RFC 1321 examples)
    const struct {
        std::string stream;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        Md5 hash;
        hash.Add(c.stream.data(), c.stream.size());
        const std::string raw = hash.Digest();
        EXPECT_EQ(raw.size(), 16u) << c.stream;
        EXPECT_EQ(HexText(raw), c.digest) << c.stream;
    }
}

}  // namespace
