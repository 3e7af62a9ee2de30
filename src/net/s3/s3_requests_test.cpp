#include "net/s3/s3_requests.h"

#include <gtest/gtest.h>

#include <string>

namespace net::s3 {
namespace {

TEST(S3Requests, PutsTheBucketInThePathOnlyForAGivenEndpoint) {
    Account pathStyle;
    pathStyle.endpoint.pathStyle = true;
    pathStyle.bucket = "bkt";
    Account hosted = pathStyle;
    hosted.endpoint.pathStyle = false;
    // key, path-style path, virtual-hosted path
    const struct {
        const char* key;
        const char* pathStyle;
        const char* hosted;
    } cases[] = {
        {"", "/bkt", "/"},
        {"a b/./c", "/bkt/a b/./c", "/a b/./c"},
        {"/lead", "/bkt//lead", "//lead"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestPath(pathStyle, c.key), c.pathStyle) << c.key;
        EXPECT_EQ(RequestPath(hosted, c.key), c.hosted) << c.key;
    }
}

TEST(S3Requests, TellsReplyFailuresWithS3sCodeAndMessage) {
    const std::string error =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>SignatureDoesNotMatch</Code>"
        "<Message>Check your key</Message></Error>";
    // status, status line, body, success, fault kind, fault text, fault code
    const struct {
        uint32_t status;
        const char* statusLine;
        std::string body;
        bool succeeded;
        ErrorKind kind;
        const char* text;
        uint32_t code;
    } cases[] = {
        {200, "HTTP/1.1 200 OK", "", true, ErrorKind::Refused, "HTTP/1.1 200 OK\n", 200},
        {204, "HTTP/1.1 204 No Content", "", true, ErrorKind::Refused, "HTTP/1.1 204 No Content\n",
         204},
        {403, "HTTP/1.1 403 Forbidden", error, false, ErrorKind::Refused,
         "HTTP/1.1 403 Forbidden\nSignatureDoesNotMatch: Check your key\n", 403},
        {404, "HTTP/1.1 404 Not Found", "<Error><Code>NoSuchBucket</Code></Error>", false,
         ErrorKind::Refused, "HTTP/1.1 404 Not Found\nNoSuchBucket\n", 404},
        // A 200 to CompleteMultipartUpload that failed in its body.
        {200, "HTTP/1.1 200 OK", "<Error><Code>InternalError</Code></Error>", false,
         ErrorKind::Refused, "HTTP/1.1 200 OK\nInternalError\n", 200},
        {400, "HTTP/1.1 400 Bad Request", "<Error><Code>RequestTimeout</Code></Error>", false,
         ErrorKind::TimedOut, "HTTP/1.1 400 Bad Request\nRequestTimeout\n", 400},
        {503, "", "", false, ErrorKind::Refused, "HTTP/1.1 503\n", 503},
    };
    for (const auto& c : cases) {
        Reply reply;
        reply.status = c.status;
        reply.statusLine = c.statusLine;
        reply.body = c.body;
        EXPECT_EQ(Succeeded(reply), c.succeeded) << c.status << " " << c.body;
        const Fault fault = ReplyFault(reply);
        EXPECT_EQ(fault.kind, c.kind) << c.body;
        EXPECT_EQ(fault.text, c.text) << c.body;
        EXPECT_EQ(fault.reply.code, c.code) << c.body;
    }
}

}  // namespace
}  // namespace net::s3
