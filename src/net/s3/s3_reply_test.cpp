#include "net/s3/s3_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace net::s3 {
namespace {

TEST(S3Reply, ReadsTheErrorsServersSend) {
    // body, code, message
    const struct {
        const char* body;
        const char* code;
        const char* message;
    } cases[] = {
        // AWS: declaration, message, extra elements.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>SignatureDoesNotMatch</Code>"
         "<Message>The request signature we calculated does not match the signature you "
         "provided. Check your key and signing method.</Message><AWSAccessKeyId>AKIA</"
         "AWSAccessKeyId><RequestId>4442587FB7D0A2F9</RequestId></Error>",
         "SignatureDoesNotMatch",
         "The request signature we calculated does not match the signature you provided. Check "
         "your key and signing method."},
        // Ceph's RADOS Gateway: no message.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>NoSuchBucket</Code><BucketName>"
         "nothere</BucketName><RequestId>tx0000042</RequestId><HostId>1f-default</HostId></Error>",
         "NoSuchBucket", ""},
        // Entities and character references in the text.
        {"<Error>\r\n  <Code>SlowDown</Code>\r\n  <Message>Please &lt;reduce&gt; &amp; "
         "&quot;retry&quot; &apos;now&apos; &#233;&#xE9; &bogus; &#0;</Message>\r\n</Error>",
         "SlowDown", "Please <reduce> & \"retry\" 'now' \xc3\xa9\xc3\xa9 &bogus; &#0;"},
        // A 200 to CompleteMultipartUpload that failed after all.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Error><Code>InternalError</Code>"
         "<Message>We encountered an internal error. Please try again.</Message></Error>",
         "InternalError", "We encountered an internal error. Please try again."},
    };
    for (const auto& c : cases) {
        const auto error = ParseErrorReply(c.body);
        ASSERT_TRUE(error.has_value()) << c.body;
        EXPECT_EQ(error->code, c.code) << c.body;
        EXPECT_EQ(error->message, c.message) << c.body;
    }
}

TEST(S3Reply, TellsAnErrorFromAResult) {
    // body, root element; an error only when that is "Error"
    const struct {
        const char* body;
        const char* root;
    } cases[] = {
        {"", ""},
        {"not xml", ""},
        {"<?xml version=\"1.0\"?><!-- <Error> --><CompleteMultipartUploadResult xmlns=\"http://"
         "s3.amazonaws.com/doc/2006-03-01/\"><Error>x</Error></CompleteMultipartUploadResult>",
         "CompleteMultipartUploadResult"},
        {"<?xml version=\"1.0\"?", ""},
        {"<!-- unclosed", ""},
        {"<Error/>", "Error"},
        {"  <Error\n><Code>A</Code></Error>", "Error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlRootName(c.body), c.root) << c.body;
        EXPECT_EQ(ParseErrorReply(c.body).has_value(), std::string(c.root) == "Error") << c.body;
    }
}

TEST(S3Reply, ReadsTheUploadIdOfANewMultipartUpload) {
    // Ceph's RADOS Gateway's reply.
    EXPECT_EQ(
        ParseUploadId("<?xml version=\"1.0\" encoding=\"UTF-8\"?><InitiateMultipartUploadResult "
                      "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Bucket>b</Bucket>"
                      "<Key>a b/c.bin</Key><UploadId>2~Xv3Hh_Qm1-9AbC&amp;d</UploadId>"
                      "</InitiateMultipartUploadResult>"),
        "2~Xv3Hh_Qm1-9AbC&d");
    // An empty id, a missing one, an unclosed one and an error are none.
    for (const char* body :
         {"<InitiateMultipartUploadResult><UploadId></UploadId></InitiateMultipartUploadResult>",
          "<InitiateMultipartUploadResult><Key>k</Key></InitiateMultipartUploadResult>",
          "<InitiateMultipartUploadResult><UploadId>abc",
          "<Error><UploadId>x</UploadId></Error>"}) {
        EXPECT_FALSE(ParseUploadId(body).has_value()) << body;
    }
}

TEST(S3Reply, ReadsTheETagOfACompletedUpload) {
    EXPECT_EQ(ParseCompletedETag("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<CompleteMultipartUploadResult xmlns=\"http://s3.amazonaws.com/"
                                 "doc/2006-03-01/\"><Location>http://h/b/k</Location><Bucket>b"
                                 "</Bucket><Key>k</Key><ETag>&quot;3858f62230ac3c915f300c664312c11f"
                                 "-9&quot;</ETag></CompleteMultipartUploadResult>"),
              "\"3858f62230ac3c915f300c664312c11f-9\"");
    EXPECT_FALSE(ParseCompletedETag("<Error><ETag>\"x\"</ETag></Error>").has_value());
}

TEST(S3Reply, ListsThePartsToComplete) {
    EXPECT_EQ(CompleteMultipartUploadBody({}),
              "<CompleteMultipartUpload></CompleteMultipartUpload>");
    EXPECT_EQ(CompleteMultipartUploadBody({{1, "\"a1\""}, {2, "<&'>"}}),
              "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>&quot;a1&quot;"
              "</ETag></Part><Part><PartNumber>2</PartNumber><ETag>&lt;&amp;&apos;&gt;</ETag>"
              "</Part></CompleteMultipartUpload>");
}

}  // namespace
}  // namespace net::s3
