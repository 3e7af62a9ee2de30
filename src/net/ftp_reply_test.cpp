#include "net/ftp_reply.h"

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

}  // namespace
