#include "net/ftp/unsent_limit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "net/tls/loopback_tcp_pair_test.h"

namespace {

// Writes 16 KiB blocks to a server that reads nothing until the socket takes no more; returns
// the bytes the socket then holds unsent.
int UnsentWhenFull(int socket) {
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
    const std::vector<char> block(16 * 1024, 'x');
    while (write(socket, block.data(), block.size()) > 0) {
    }
    int unsent = -1;
    ioctl(socket, SIOCOUTQNSD, &unsent);
    return unsent;
}

TEST(LimitUnsentBytes, AFullSocketHoldsAboutTheLimitUnsentWhereAPlainOneHoldsMegabytes) {
    TcpPair plain;
    TcpPair limited;
    LimitUnsentBytes(limited.ours);
    const int plainUnsent = UnsentWhenFull(plain.ours);
    const int limitedUnsent = UnsentWhenFull(limited.ours);
    // The limit is checked before each write, so one block may go past it.
    EXPECT_LE(limitedUnsent, kUnsentLimitBytes + 16 * 1024);
    EXPECT_GT(plainUnsent, 4 * kUnsentLimitBytes);
    close(plain.ours);
    close(limited.ours);
}

TEST(LimitUnsentBytes, ASocketWithoutTheOptionIsLeftAsItWas) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    LimitUnsentBytes(pair[0]);
    const char byte = 'x';
    EXPECT_EQ(write(pair[0], &byte, 1), 1);
    char got = 0;
    EXPECT_EQ(read(pair[1], &got, 1), 1);
    EXPECT_EQ(got, 'x');
    close(pair[0]);
    close(pair[1]);
}

}  // namespace
