#include "net/layer_errors.h"

#include <gtest/gtest.h>

#include "net/curl_errors.h"

namespace {

using net::ErrorKind;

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
