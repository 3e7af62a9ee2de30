#include "net/s3/sigv4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace net::s3 {
namespace {

// AWS's Signature Version 4 test suite: its example key, scope and time, service "service".
const Credentials kSuiteKey{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", ""};
constexpr char kSuiteDate[] = "20150830T123600Z";
constexpr char kSuiteHost[] = "example.amazonaws.com";

TEST(Sigv4, SignsTheTestSuiteRequests) {
    // case name, method, decoded path, decoded query, extra headers, signature
    const struct {
        const char* name;
        const char* method;
        std::string path;
        std::vector<QueryParameter> query;
        std::vector<Header> headers;
        const char* signature;
    } cases[] = {
        {"get-vanilla",
         "GET",
         "/",
         {},
         {},
         "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        {"post-vanilla",
         "POST",
         "/",
         {},
         {},
         "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
        {"get-vanilla-empty-query-key",
         "GET",
         "/",
         {{"Param1", "value1"}},
         {},
         "a67d582fa61cc504c4bae71f336f98b97f1ea3c7a6bfe1b6e45aec72011b9aeb"},
        {"post-vanilla-query",
         "POST",
         "/",
         {{"Param1", "value1"}},
         {},
         "28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11"},
        {"get-vanilla-query-order-key-case",
         "GET",
         "/",
         {{"Param2", "value2"}, {"Param1", "value1"}},
         {},
         "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
        {"get-vanilla-query-order-value",
         "GET",
         "/",
         {{"Param1", "value2"}, {"Param1", "value1"}},
         {},
         "5772eed61e12b33fae39ee5e7012498b51d56abc0abb7c60486157bd471c4694"},
        {"get-vanilla-query-order-key",
         "GET",
         "/",
         {{"Param1", "value2"}, {"Param1", "Value1"}},
         {},
         "eedbc4e291e521cf13422ffca22be7d2eb8146eecf653089df300a15b2382bd1"},
        {"get-vanilla-query-unreserved",
         "GET",
         "/",
         {{"-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
           "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"}},
         {},
         "9c3e54bfcdf0b19771a7f523ee5669cdf59bc7cc0884027167c21bb143a40197"},
        {"get-vanilla-utf8-query",
         "GET",
         "/",
         {{"\xe1\x88\xb4", "bar"}},
         {},
         "2cdec8eed098649ff3a119c94853b13c643bcf08f8b0a1d91e12c9027818dd04"},
        {"get-unreserved",
         "GET",
         "/-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
         {},
         {},
         "07ef7494c76fa4850883e2b006601f940f8a34d404d0cfa977f52a65bbf5f24f"},
        {"get-utf8",
         "GET",
         "/\xe1\x88\xb4",
         {},
         {},
         "8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85"},
        {"post-header-key-sort",
         "POST",
         "/",
         {},
         {{"My-Header1", "value1"}},
         "c5410059b04c1ee005303aed430f6e6645f61f4dc9e1461ec8f8916fdf18852c"},
        {"post-header-value-case",
         "POST",
         "/",
         {},
         {{"My-Header1", "VALUE1"}},
         "cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
        {"get-header-value-trim",
         "GET",
         "/",
         {},
         {{"My-Header1", " value1"}, {"My-Header2", " \"a   b   c\""}},
         "acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"},
        {"get-header-key-duplicate",
         "GET",
         "/",
         {},
         {{"My-Header1", "value2"}, {"My-Header1", "value2"}, {"My-Header1", "value1"}},
         "c9d5ea9f3f72853aea855b47ea873832890dbdd183b4468f858259531a5138ea"},
    };
    for (const auto& c : cases) {
        RequestToSign request{c.method,
                              c.path,
                              c.query,
                              {{"Host", kSuiteHost}, {"X-Amz-Date", kSuiteDate}},
                              std::string(kEmptyPayloadHash)};
        request.headers.insert(request.headers.end(), c.headers.begin(), c.headers.end());
        std::string names = "host;x-amz-date";
        if (!c.headers.empty()) names = "host;my-header1;x-amz-date";
        if (c.headers.size() == 2) names = "host;my-header1;my-header2;x-amz-date";
        EXPECT_EQ(Authorization(request, kSuiteKey, "us-east-1", "service", kSuiteDate),
                  "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/"
                  "aws4_request, SignedHeaders=" +
                      names + ", Signature=" + c.signature)
            << c.name;
    }
}

TEST(Sigv4, BuildsTheTestSuiteStringToSign) {
    const RequestToSign request{"GET",
                                "/",
                                {},
                                {{"Host", kSuiteHost}, {"X-Amz-Date", kSuiteDate}},
                                std::string(kEmptyPayloadHash)};
    EXPECT_EQ(CanonicalRequest(request),
              "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
              "host;x-amz-date\n" +
                  std::string(kEmptyPayloadHash));
    EXPECT_EQ(StringToSign(kSuiteDate, CredentialScope(kSuiteDate, "us-east-1", "service"),
                           CanonicalRequest(request)),
              "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
              "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
}

// The examples of S3's own documentation of header-based signing.
const Credentials kS3Key{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", ""};
constexpr char kS3Date[] = "20130524T000000Z";
constexpr char kS3Host[] = "examplebucket.s3.amazonaws.com";

TEST(Sigv4, SignsTheS3DocumentationExamples) {
    const std::string welcomeHash =
        "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072";
    // example, method, path, query, extra headers, payload hash, signed names, signature
    const struct {
        const char* name;
        const char* method;
        std::string path;
        std::vector<QueryParameter> query;
        std::vector<Header> headers;
        std::string payloadHash;
        const char* names;
        const char* signature;
    } cases[] = {
        {"GET Object",
         "GET",
         "/test.txt",
         {},
         {{"Range", "bytes=0-9"}},
         std::string(kEmptyPayloadHash),
         "host;range;x-amz-content-sha256;x-amz-date",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"PUT Object",
         "PUT",
         "/test$file.text",
         {},
         {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
         welcomeHash,
         "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class",
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"GET Bucket Lifecycle",
         "GET",
         "/",
         {{"lifecycle", ""}},
         {},
         std::string(kEmptyPayloadHash),
         "host;x-amz-content-sha256;x-amz-date",
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        {"GET Bucket (list objects)",
         "GET",
         "/",
         {{"prefix", "J"}, {"max-keys", "2"}},
         {},
         std::string(kEmptyPayloadHash),
         "host;x-amz-content-sha256;x-amz-date",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    for (const auto& c : cases) {
        RequestToSign request{
            c.method,
            c.path,
            c.query,
            {{"Host", kS3Host}, {"x-amz-date", kS3Date}, {"x-amz-content-sha256", c.payloadHash}},
            c.payloadHash};
        request.headers.insert(request.headers.end(), c.headers.begin(), c.headers.end());
        EXPECT_EQ(Authorization(request, kS3Key, "us-east-1", "s3", kS3Date),
                  std::string("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/"
                              "s3/aws4_request, SignedHeaders=") +
                      c.names + ", Signature=" + c.signature)
            << c.name;
    }
}

TEST(Sigv4, CanonicalisesTheS3PutExample) {
    const std::string hash = "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072";
    const RequestToSign request{"PUT",
                                "/test$file.text",
                                {},
                                {{"Host", kS3Host},
                                 {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
                                 {"x-amz-date", kS3Date},
                                 {"x-amz-storage-class", "REDUCED_REDUNDANCY"},
                                 {"x-amz-content-sha256", hash}},
                                hash};
    EXPECT_EQ(CanonicalRequest(request),
              "PUT\n/test%24file.text\n\n"
              "date:Fri, 24 May 2013 00:00:00 GMT\n"
              "host:examplebucket.s3.amazonaws.com\n"
              "x-amz-content-sha256:" +
                  hash +
                  "\n"
                  "x-amz-date:20130524T000000Z\n"
                  "x-amz-storage-class:REDUCED_REDUNDANCY\n\n"
                  "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class\n" +
                  hash);
}

TEST(Sigv4, EncodesKeysByteByByte) {
    // bytes, encoded with '/' kept, encoded with '/' encoded
    const struct {
        std::string bytes;
        const char* path;
        const char* component;
    } cases[] = {
        {"", "", ""},
        {"a b+c%d~e", "a%20b%2Bc%25d~e", "a%20b%2Bc%25d~e"},
        {"/in/./x#1.txt", "/in/./x%231.txt", "%2Fin%2F.%2Fx%231.txt"},
        {"caf\xc3\xa9", "caf%C3%A9", "caf%C3%A9"},
        {std::string("\0\x7f\xff", 3), "%00%7F%FF", "%00%7F%FF"},
        {"-._~AZaz09", "-._~AZaz09", "-._~AZaz09"},
        {"?=&*'()!$,;:@", "%3F%3D%26%2A%27%28%29%21%24%2C%3B%3A%40",
         "%3F%3D%26%2A%27%28%29%21%24%2C%3B%3A%40"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeUri(c.bytes, true), c.path) << c.bytes;
        EXPECT_EQ(EncodeUri(c.bytes, false), c.component) << c.bytes;
    }
    EXPECT_EQ(CanonicalPath(""), "/");
}

TEST(Sigv4, GivesValuelessQueryNamesAnEqualsSign) {
    // query, canonical query
    const struct {
        std::vector<QueryParameter> query;
        const char* canonical;
    } cases[] = {
        {{}, ""},
        {{{"uploads", ""}}, "uploads="},
        {{{"uploadId", "2~a/b+c"}, {"partNumber", "10"}}, "partNumber=10&uploadId=2~a%2Fb%2Bc"},
        {{{"b", ""}, {"a", "x y"}, {"B", "1"}}, "B=1&a=x%20y&b="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanonicalQuery(c.query), c.canonical) << c.canonical;
    }
}

TEST(Sigv4, WritesTheTimeStampInUtc) {
    EXPECT_EQ(AmzDate(0), "19700101T000000Z");
    EXPECT_EQ(AmzDate(1440938160), "20150830T123600Z");
    EXPECT_EQ(AmzDate(4102444799), "20991231T235959Z");
}

}  // namespace
}  // namespace net::s3
