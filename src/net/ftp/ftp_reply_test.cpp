#include "net/ftp/ftp_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(FtpReply, TellsLinesThatEndAReply) {
    // line, ends the reply
    const struct {
        std::string line;
        bool ends;
    } cases[] = {
        {"226 Transfer complete.", true},
        {"230", true},
        {"000 ", true},
        {"150-Opening data connection", false},
        {"   continued text", false},
        {"22 short", false},
        {"2a6 not a code", false},
        {"226-", false},
        {"226\tTab", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EndsFtpReply(c.line), c.ends) << "'" << c.line << "'";
    }
}

TEST(FtpReply, GathersTheLatestWholeReplyAndItsCode) {
    // pieces as received, gathered reply, ended, code
    const struct {
        std::vector<std::string> pieces;
        std::string reply;
        bool ended;
        int code;
    } cases[] = {
        {{"220 Ready\r\n"}, "220 Ready\n", true, 220},
        {{"230-Welcome\r\n", " to the server\r\n", "230 Logged in\r\n"},
         "230-Welcome\n to the server\n230 Logged in\n",
         true,
         230},
        // Lines in one piece or in several give the same reply.
        {{"230-Welcome\r\n to the server\r\n230 Logged in\r\n"},
         "230-Welcome\n to the server\n230 Logged in\n",
         true,
         230},
        // A reply after an ended one replaces it: the final reply of a store, not its 150.
        {{"150 Opening\r\n", "226 Done\r\n"}, "226 Done\n", true, 226},
        {{"150 Opening\r\n226 Done\r\n"}, "226 Done\n", true, 226},
        // An unfinished multi-line reply has no code yet.
        {{"211-Features:\r\n", " UTF8\r\n"}, "211-Features:\n UTF8\n", false, 0},
        // A last line without its line break counts as whole; only one CR is dropped.
        {{"257 \"/home\""}, "257 \"/home\"\n", true, 257},
        {{"500 Odd\r\r\n"}, "500 Odd\r\n", true, 500},
        {{"\r\n"}, "\n", false, 0},
        {{}, "", false, 0},
    };
    for (const auto& c : cases) {
        std::string reply;
        bool ended = false;
        std::string received;
        for (const auto& piece : c.pieces) {
            AddFtpReplyLines(reply, ended, piece);
            received += piece;
        }
        EXPECT_EQ(reply, c.reply) << "received '" << received << "'";
        EXPECT_EQ(ended, c.ended) << "received '" << received << "'";
        EXPECT_EQ(FtpReplyCode(reply), c.code) << "received '" << received << "'";
    }
}

TEST(FtpReply, FindsAFeatureAmongTheFeatLines) {
    const std::string reply =
        "211-Features supported:\n EPRT\n rest stream\n SIZE\n MLST type*;size*;\n211 End\n";
    // feature, listed
    const struct {
        const char* feature;
        bool listed;
    } cases[] = {
        {"REST STREAM", true}, {"SIZE", true},  {"EPRT", true},    {"MLST", false},
        {"REST", false},       {"HASH", false}, {"211 END", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FtpFeatureListed(reply, c.feature), c.listed) << c.feature;
    EXPECT_FALSE(FtpFeatureListed("211 No features\n", "REST STREAM"));
}

TEST(FtpReply, ReadsTheSizeOfASizeReply) {
    constexpr std::optional<uint64_t> kNone;
    // reply, size (none: not a size)
    const struct {
        const char* reply;
        std::optional<uint64_t> size;
    } cases[] = {
        {"213 0\n", 0},
        {"213 104857600\n", 104857600},
        {"213 5368709120\n", 5368709120},
        {"213 12", 12},
        // Every 64-bit size, up to the largest; one more is none.
        {"213 18446744073709551609\n", 18446744073709551609u},
        {"213 18446744073709551615\n", 18446744073709551615u},
        {"213 18446744073709551616\n", kNone},
        {"213 \n", kNone},
        {"213 12x\n", kNone},
        {"550 No such file.\n", kNone},
        {"213-12\n", kNone},
        {"213 99999999999999999999999\n", kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FtpSizeReply(c.reply), c.size) << c.reply;
    }
}

TEST(FtpReply, ReadsTheTimeOfAnMdtmReplyAsUtc) {
    // MDTM reply, seconds since the epoch (none: not a time)
    const struct {
        const char* reply;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"213 19700101000000\n", 0},
        {"213 20261226081530\n", 1798272930},
        {"213 20261226081530", 1798272930},
        {"213 20261226081530.123\n", 1798272930},
        {"213 20240229235959\n", 1709251199},
        {"213 20230229000000\n", std::nullopt},
        {"213 20261301000000\n", std::nullopt},
        {"213 20261226246000\n", std::nullopt},
        {"213 20261226081530.\n", std::nullopt},
        {"213 2026122608153\n", std::nullopt},
        {"213 20261226081530 extra\n", std::nullopt},
        {"213 2026122608153x\n", std::nullopt},
        {"550 No such file.\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FtpTimeReply(c.reply), c.seconds) << c.reply;
    }
    EXPECT_EQ(FtpTimeText(1798272930), "20261226081530");
    EXPECT_EQ(FtpTimeText(0), "19700101000000");
    EXPECT_EQ(FtpTimeReply("213 " + FtpTimeText(1709251199)), 1709251199);
}

TEST(FtpReply, TellsHowFeatOffersSha256) {
    // FEAT reply, offer
    const struct {
        const char* reply;
        FtpSha256Offer offer;
    } cases[] = {
        {"211-Features:\n HASH SHA-256*;SHA-512;MD5\n211 End\n", FtpSha256Offer::Current},
        {"211-Features:\n HASH SHA-1*;SHA-256;MD5\n211 End\n", FtpSha256Offer::Offered},
        {"211-Features:\n HASH SHA-512;MD5;SHA-256\n211 End\n", FtpSha256Offer::Offered},
        {"211-Features:\n hash sha-256 * \n211 End\n", FtpSha256Offer::Current},
        {"211-Features:\n\tHASH MD5*; sha-256 ;CRC32\r\n211 End\n", FtpSha256Offer::Offered},
        {"211-Features:\n HASH SHA-1*;MD5\n211 End\n", FtpSha256Offer::None},
        {"211-Features:\n HASH SHA-2567;SHA-25;SHA256\n211 End\n", FtpSha256Offer::None},
        {"211-Features:\n HASH\n SHA-256\n211 End\n", FtpSha256Offer::None},
        {"211-Features:\n HASHES SHA-256\n211 End\n", FtpSha256Offer::None},
        {"211-Features:\n REST STREAM\n SIZE\n211 End\n", FtpSha256Offer::None},
        // The first HASH line is the one that counts.
        {"211-Features:\n HASH MD5*\n HASH SHA-256*\n211 End\n", FtpSha256Offer::None},
        {"500 FEAT not understood.\n", FtpSha256Offer::None},
        {"", FtpSha256Offer::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FtpHashOffer(c.reply), c.offer) << c.reply;
    }
}

TEST(FtpReply, ReadsTheDigestOfAHashReplyStrictly) {
    const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const std::string upper = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    const std::optional<std::string> none;
    // reply, digest (none: not a SHA-256 reply)
    const struct {
        std::string reply;
        std::optional<std::string> digest;
    } cases[] = {
        {"213 SHA-256 0-4 " + digest + " /home/a.txt\n", digest},
        {"213 sha-256 0-4 " + upper + " /home/a b.txt", digest},
        {"213 SHA-256 0-0 " + digest + " x\n", digest},
        // Another algorithm (OPTS HASH refused), another range, a short or odd digest.
        {"213 SHA-1 0-4 " + digest + " /a\n", none},
        {"213 SHA-256 1-4 " + digest + " /a\n", none},
        {"213 SHA-256 0- " + digest + " /a\n", none},
        {"213 SHA-256 0-4x " + digest + " /a\n", none},
        {"213 SHA-256 0-4 " + digest.substr(1) + " /a\n", none},
        {"213 SHA-256 0-4 " + digest + "0 /a\n", none},
        {"213 SHA-256 0-4 " + digest.substr(0, 63) + "g /a\n", none},
        // A name must follow; one line only, or the last of a 213 reply of several lines.
        {"213 SHA-256 0-4 " + digest + "\n", none},
        {"213 SHA-256 0-4 " + digest + " \n", none},
        {"213-SHA-256 0-4 " + digest + " /a\n213 End\n", none},
        {"213 SHA-256 0-4 " + digest + " /a\r\n", none},
        // ProFTPD's mod_digest: a first line while it reads the file, then the digest.
        {"213-Computing SHA-256 digest\n213 SHA-256 0-4 " + digest + " /home/a.txt\n", digest},
        {"213-Computing\n213-still computing\n213 SHA-256 0-4 " + upper + " /a\n", digest},
        {"213-Computing SHA-256 digest\n213 SHA-256 0-4 " + digest + " /a\r\n", none},
        {"213-Computing SHA-256 digest\n213 SHA-1 0-4 " + digest + " /a\n", none},
        {"250-Computing SHA-256 digest\n213 SHA-256 0-4 " + digest + " /a\n", none},
        {"213 SHA-256 0-4 " + digest + " /a\n213 SHA-256 0-4 " + digest + " /b\n", none},
        {"213-Computing SHA-256 digest\n550 /a: No such file.\n", none},
        {"550 /a: No such file.\n", none},
        {"504 Algorithm not supported.\n", none},
        {"", none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FtpSha256Reply(c.reply), c.digest) << c.reply;
    }
}

}  // namespace
