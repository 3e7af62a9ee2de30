#include "net/layer_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "net/curl_errors.h"
#include "net/internet.h"
#include "posix/last_error.h"

namespace {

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
