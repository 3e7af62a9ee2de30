#include "net/fault.h"

#include <gtest/gtest.h>

#include <string>

#include "net/curl_errors.h"

namespace {

using net::ErrorKind;
using net::Fault;

TEST(ReplyNumberTest, ReadsTheHttpStatusOrTheLastFtpReplyLine) {
    // reply, number
    const struct {
        const char* reply;
        uint32_t number;
    } cases[] = {
        {"HTTP/1.1 503 Service Unavailable\n", 503},
        {"HTTP/1.1 429\n", 429},
        {"HTTP/2 404 Not Found\r\n", 404},
        {"421 Too many users.\n", 421},
        {"451-First line\n451 Local error.\n", 451},
        {"226 Done.\n", 226},
        {"150 Ok\n553 Refused.\n", 553},
        {"HTTP/1.1 5030 Odd\n", 0},
        {"42 short\n", 0},
        {"abc refused\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(net::ReplyNumber(c.reply), c.number) << c.reply;
}

TEST(FaultTest, ARefusalCarriesItsNumbersAndItsWholeReply) {
    const Fault busy = Fault::Refusal("HTTP/1.1 503 Busy", 7);
    EXPECT_EQ(busy.kind, ErrorKind::Refused);
    EXPECT_EQ(busy.text, "HTTP/1.1 503 Busy\n");
    EXPECT_EQ(busy.reply.code, 503u);
    EXPECT_EQ(busy.reply.retryAfterSeconds, 7);

    // A reply far past any buffer the console once had (4 KiB) stays whole, and keeps its
    // number, so a 421 is still a lost connection to the retry policy.
    std::string banner;
    while (banner.size() < 5217) banner += "421-The server is going down for maintenance.\n";
    banner += "421 Closing control connection.\n";
    const Fault closing = Fault::Refusal(banner);
    EXPECT_EQ(closing.reply.code, 421u);
    EXPECT_EQ(net::Explanation(closing), "\n" + banner + "\n");
}

TEST(FaultTest, OtherFaultsAreExplainedByTheirTextAndABlankLine) {
    // kind, text, explanation
    const struct {
        ErrorKind kind;
        const char* text;
        const char* explanation;
    } cases[] = {
        {ErrorKind::ConnectionLost, "Connection reset by peer", "Connection reset by peer\n\n"},
        {ErrorKind::TimedOut, "Timeout was reached\n", "Timeout was reached\n\n"},
        {ErrorKind::Internal, "", "\n\n"},
    };
    for (const auto& c : cases) {
        const Fault fault = Fault::Of(c.kind, c.text);
        EXPECT_EQ(net::Explanation(fault), c.explanation) << c.text;
        EXPECT_EQ(fault.reply.code, 0u) << c.text;
    }
}

TEST(LayerErrorsTest, ARefusalKeepsItsNumbersUntilItIsTaken) {
    SetServerRefusal("HTTP/1.1 503 Busy\n", 7);
    net::Fault fault = TakeFault();
    EXPECT_EQ(fault.kind, ErrorKind::Refused);
    EXPECT_EQ(fault.reply.code, 503u);
    EXPECT_EQ(fault.reply.retryAfterSeconds, 7);

    SetServerRefusal("450 Busy.\n");
    fault = TakeFault();
    EXPECT_EQ(fault.reply.code, 450u);
    EXPECT_EQ(fault.reply.retryAfterSeconds, -1);

    // Another kind of failure is no refusal: there are no numbers to read.
    SetCurlError(CURLE_RECV_ERROR, "Connection reset by peer");
    fault = TakeFault();
    EXPECT_EQ(fault.kind, ErrorKind::ConnectionLost);
    EXPECT_EQ(fault.text, "Connection reset by peer\n");
    EXPECT_EQ(fault.reply.code, 0u);
    SetLayerError(ErrorKind::Refused, "The server did not answer PWD");
    fault = TakeFault();
    EXPECT_EQ(fault.kind, ErrorKind::Refused);
    EXPECT_EQ(fault.reply.code, 0u);
    // Taken once: what is left is no failure of the last call.
    EXPECT_EQ(TakeFault().text, "");
}

TEST(LayerErrorsTest, TellsACutHandshakeFromARefusedCertificate) {
    SetCurlError(CURLE_SSL_CONNECT_ERROR, nullptr);
    EXPECT_EQ(TakeFault().kind, ErrorKind::HandshakeCut);
    SetCurlError(CURLE_PEER_FAILED_VERIFICATION, nullptr);
    EXPECT_EQ(TakeFault().kind, ErrorKind::Security);
    // A reused connection found closed, with a body that cannot be sent again.
    SetCurlError(CURLE_SEND_FAIL_REWIND, nullptr);
    EXPECT_EQ(TakeFault().kind, ErrorKind::ConnectionLost);
}

}  // namespace
