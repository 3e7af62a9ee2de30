#include "net/s3/s3_destination.h"

#include <gtest/gtest.h>

namespace net::s3 {
namespace {

TEST(S3Destination, TriesAgainAfterPassingFaultsOnly) {
    // fault, worth another try
    const struct {
        Fault fault;
        bool passing;
    } cases[] = {
        {Fault::Of(ErrorKind::ConnectionLost, "reset"), true},
        {Fault::Of(ErrorKind::TimedOut, "no byte moved"), true},
        {Fault::Of(ErrorKind::CannotConnect, "refused"), true},
        {Fault::Of(ErrorKind::HandshakeCut, "cut"), true},
        {Fault::Refusal("HTTP/1.1 500 Internal Server Error\nInternalError"), true},
        {Fault::Refusal("HTTP/1.1 503 Slow Down\nSlowDown"), true},
        {Fault::Refusal("HTTP/1.1 400 Bad Request\nXAmzContentSHA256Mismatch"), false},
        {Fault::Refusal("HTTP/1.1 403 Forbidden\nSignatureDoesNotMatch"), false},
        {Fault::Refusal("HTTP/1.1 404 Not Found\nNoSuchBucket"), false},
        {Fault::Of(ErrorKind::Security, "certificate"), false},
        {Fault::Of(ErrorKind::Internal, "no UploadId"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPassingFault(c.fault), c.passing) << c.fault.text;
    }
}

TEST(S3Destination, TakesTheKeyFromTheRemoteName) {
    EXPECT_EQ(S3Destination::KeyOf("/in/a b.txt"), "in/a b.txt");
    EXPECT_EQ(S3Destination::KeyOf("//x"), "x");
    EXPECT_EQ(S3Destination::KeyOf("k"), "k");
    EXPECT_EQ(S3Destination::KeyOf("/"), "");
}

}  // namespace
}  // namespace net::s3
