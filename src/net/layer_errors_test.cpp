#include "net/layer_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "net/curl_errors.h"
#include "net/internet.h"
#include "posix/last_error.h"

namespace {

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
    for (const auto& c : cases) EXPECT_EQ(ReplyNumber(c.reply), c.number) << c.reply;
}

TEST(ReplyNumberTest, RefusalNumbersLastUntilTheNextFailure) {
    INTERNET_RESPONSE_NUMBERS numbers;
    SetServerRefusal("HTTP/1.1 503 Busy\n", 7);
    ASSERT_TRUE(InternetGetLastResponseNumbers(&numbers));
    EXPECT_EQ(numbers.code, 503u);
    EXPECT_EQ(numbers.retryAfterSeconds, 7);

    SetServerRefusal("450 Busy.\n");
    ASSERT_TRUE(InternetGetLastResponseNumbers(&numbers));
    EXPECT_EQ(numbers.code, 450u);
    EXPECT_EQ(numbers.retryAfterSeconds, -1);

    // Another kind of failure is no refusal: there are no numbers to read.
    SetCurlError(CURLE_RECV_ERROR, "Connection reset by peer");
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_FALSE(InternetGetLastResponseNumbers(&numbers));
    SetLayerError(ERROR_INTERNET_EXTENDED_ERROR, "The server did not answer PWD");
    ASSERT_TRUE(InternetGetLastResponseNumbers(&numbers));
    EXPECT_EQ(numbers.code, 0u);
    SetLastError(EIO);
    EXPECT_FALSE(InternetGetLastResponseNumbers(&numbers));
}

TEST(ReplyNumberTest, TellsACutHandshakeFromARefusedCertificate) {
    SetCurlError(CURLE_SSL_CONNECT_ERROR, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    SetCurlError(CURLE_PEER_FAILED_VERIFICATION, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SECURITY_FAILURE);
    // A reused connection found closed, with a body that cannot be sent again.
    SetCurlError(CURLE_SEND_FAIL_REWIND, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_ABORTED);
}

}  // namespace
