#include "net/s3/bucket_name.h"

#include <gtest/gtest.h>

#include <string>

namespace net::s3 {
namespace {

TEST(BucketName, AcceptsWhatS3Accepts) {
    for (const std::string& name : std::initializer_list<std::string>{
             "abc", std::string(63, 'a'), "my-bucket.2026", "0-0", "1.2.3", "1.2.3.4a", "a.b-c.d",
             "xn-x", "s3alias", "sthree"}) {
        EXPECT_EQ(BucketNameFault(name), "") << name;
    }
}

TEST(BucketName, RefusesWhatS3Refuses) {
    // name, the rule it breaks
    const struct {
        std::string name;
        const char* fault;
    } cases[] = {
        {"ab", "a bucket name has 3 to 63 characters"},
        {std::string(64, 'a'), "a bucket name has 3 to 63 characters"},
        {"", "a bucket name has 3 to 63 characters"},
        {"My-Bucket", "a bucket name holds only lower-case letters, digits, '.' and '-'"},
        {"a_b", "a bucket name holds only lower-case letters, digits, '.' and '-'"},
        {"a b", "a bucket name holds only lower-case letters, digits, '.' and '-'"},
        {"caf\xc3\xa9", "a bucket name holds only lower-case letters, digits, '.' and '-'"},
        {"-abc", "a bucket name starts and ends with a letter or a digit"},
        {"abc.", "a bucket name starts and ends with a letter or a digit"},
        {"a..b", "a bucket name has no \"..\""},
        {"192.168.5.4", "a bucket name is not an IP address"},
        {"xn--abc", "a bucket name does not start with xn--"},
        {"sthree-abc", "a bucket name does not start with sthree-"},
        {"amzn-s3-demo-x", "a bucket name does not start with amzn-s3-demo-"},
        {"abc-s3alias", "a bucket name does not end with -s3alias"},
        {"abc--ol-s3", "a bucket name does not end with --ol-s3"},
        {"abc.mrap", "a bucket name does not end with .mrap"},
        {"abc--x-s3", "a bucket name does not end with --x-s3"},
        {"abc--table-s3", "a bucket name does not end with --table-s3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BucketNameFault(c.name), c.fault) << c.name;
    }
}

}  // namespace
}  // namespace net::s3
