#include "net/tls/tls_close.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "net/tls/loopback_tcp_pair_test.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsOf(const std::function<void()>& step) {
    const Clock::time_point start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(CloseDrained, UnreadBytesGiveAnOrderlyEndWhereAPlainCloseResets) {
    // The server has sent what the client never read (a TLS 1.3 session ticket, say).
    struct Case {
        const char* name;
        bool drained;
        long serverSees;
    };
    const Case cases[] = {
        // name, closed by CloseDrained, what the server's read then gives
        {"plain close", false, -ECONNRESET},
        {"drained close", true, 0},
    };
    for (const Case& c : cases) {
        TcpPair pair;
        ASSERT_EQ(send(pair.server, "ticket", 6, 0), 6) << c.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (c.drained) {
            EXPECT_EQ(CloseDrained(nullptr, pair.ours), 0) << c.name;
        } else {
            close(pair.ours);
        }
        EXPECT_EQ(pair.ServerRead(), c.serverSees) << c.name;
    }
}

TEST(CloseDrained, OrderlyCloseEndsTheSendingSideAndWaitsForTheServersClose) {
    TcpPair pair;
    // The server reads to the end of what the client sent, then closes after a moment.
    std::thread server([&pair] {
        EXPECT_EQ(pair.ServerRead(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(pair.server);
        pair.server = -1;
    });
    const double seconds = SecondsOf([&pair] {
        const OrderlyClose orderly(pair.ours);
        EXPECT_EQ(CloseDrained(nullptr, pair.ours), 0);
    });
    server.join();
    EXPECT_GE(seconds, 0.25);
    EXPECT_LT(seconds, 5.0);
}

TEST(CloseDrained, OtherSocketsDoNotWaitForAServerThatStaysOpen) {
    TcpPair pair;
    const OrderlyClose orderly(pair.server);  // some other socket is the orderly one
    EXPECT_LT(SecondsOf([&pair] { EXPECT_EQ(CloseDrained(nullptr, pair.ours), 0); }), 0.5);
    EXPECT_EQ(pair.ServerRead(), 0);
}

TEST(AwaitReadable, TrueOnceBytesArriveFalseWhenTheTimeRunsOut) {
    TcpPair pair;
    EXPECT_FALSE(AwaitReadable(pair.ours, std::chrono::milliseconds(50)));
    ASSERT_EQ(send(pair.server, "t", 1, 0), 1);
    EXPECT_TRUE(AwaitReadable(pair.ours, std::chrono::milliseconds(2000)));
    close(pair.ours);
}

}  // namespace
