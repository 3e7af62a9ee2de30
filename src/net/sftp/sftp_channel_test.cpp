#include "net/sftp/sftp_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SftpRequest, IsLengthTypeIdThenItsFields) {
    SftpRequest request(3, 0x01020304);
    request.AddString("/a b");
    request.AddUint32(0x1a);
    const std::vector<unsigned char> expected = {
        0, 0, 0, 17,                        // length of what follows
        3,                                  // type
        1, 2, 3, 4,                         // id
        0, 0, 0, 4,    '/', 'a', ' ', 'b',  // string
        0, 0, 0, 0x1a,                      // uint32
    };
    EXPECT_EQ(request.Bytes(), expected);
    EXPECT_EQ(request.Id(), 0x01020304u);
}

SftpReply ReplyOf(std::vector<unsigned char> body) {
    SftpReply reply;
    reply.body = std::move(body);
    return reply;
}

TEST(SftpReply, ReadsFieldsInOrder) {
    SftpReply reply = ReplyOf({0, 0, 0, 3, 0, 0, 0, 2, 'o', 'k', 0, 0, 0, 1, 0, 0, 0, 2});
    EXPECT_EQ(reply.Uint32(), 3u);
    EXPECT_EQ(reply.String(), "ok");
    EXPECT_EQ(reply.Uint64(), 0x0000000100000002u);
    EXPECT_TRUE(reply.Ok());
}

TEST(SftpReply, AReadPastTheEndFailsAndStaysFailed) {
    // body, what is read (u: Uint32, s: String, q: Uint64)
    const struct {
        std::vector<unsigned char> body;
        std::string reads;
    } cases[] = {
        {{}, "u"},
        {{0, 0, 0}, "u"},
        {{0, 0, 0, 5, 'a', 'b'}, "s"},         // a string longer than what is left
        {{0xff, 0xff, 0xff, 0xff, 'a'}, "s"},  // a length near 4 GiB
        {{0, 0, 0, 1, 0, 0, 0}, "q"},
        {{0, 0, 0, 0}, "uu"},
    };
    for (const auto& c : cases) {
        SftpReply reply = ReplyOf(c.body);
        for (char read : c.reads) {
            if (read == 'u') reply.Uint32();
            if (read == 's') reply.String();
            if (read == 'q') reply.Uint64();
        }
        EXPECT_FALSE(reply.Ok()) << c.reads << " of " << c.body.size() << " bytes";
        // Later reads give nothing.
        EXPECT_EQ(reply.Uint32(), 0u) << c.reads;
        EXPECT_EQ(reply.String(), "") << c.reads;
    }
}

}  // namespace
