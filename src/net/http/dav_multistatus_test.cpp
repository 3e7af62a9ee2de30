#include "net/http/dav_multistatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// Apache mod_dav's answer for an empty file, as it sends it (properties shortened).
constexpr char kApacheAnswer[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:multistatus xmlns:D=\"DAV:\">\n"
    "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\">\n"
    "<D:href>/empty.bin</D:href>\n"
    "<D:propstat>\n<D:prop>\n<lp1:getcontentlength>0</lp1:getcontentlength>\n</D:prop>\n"
    "<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n</D:response>\n</D:multistatus>\n";

TEST(MultistatusContentLength, ReadsTheSizeUnderAnyPrefix) {
    // answer, size
    const struct {
        std::string xml;
        std::optional<uint64_t> size;
    } cases[] = {
        {kApacheAnswer, 0},
        {"<d:multistatus xmlns:d=\"DAV:\"><d:response><d:propstat><d:prop>"
         "<d:getcontentlength>3145728</d:getcontentlength></d:prop></d:propstat></d:response>"
         "</d:multistatus>",
         3145728},
        {"<multistatus xmlns=\"DAV:\"><getcontentlength> 12 </getcontentlength></multistatus>", 12},
        {"<D:getcontentlength xmlns:D=\"DAV:\">\n7\n</D:getcontentlength>", 7},
        {"<D:getcontentlength>18446744073709551615</D:getcontentlength>", UINT64_MAX},
        // A property the server does not have comes as an empty element in a 404 propstat.
        {"<D:propstat><D:prop><D:getcontentlength/></D:prop>"
         "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>", std::nullopt},
        {"<D:getcontentlength />", std::nullopt},
        {"<D:getcontentlength></D:getcontentlength>", std::nullopt},
        {"<D:getcontentlength>12a</D:getcontentlength>", std::nullopt},
        {"<D:getcontentlength>-1</D:getcontentlength>", std::nullopt},
        {"<D:getcontentlength>18446744073709551616</D:getcontentlength>", std::nullopt},
        {"<D:getcontentlengths>5</D:getcontentlengths>", std::nullopt},
        {"<D:href>/getcontentlength>5</D:href>", std::nullopt},
        {"<D:getcontentlength", std::nullopt},
        {"getcontentlength>5<", std::nullopt},
        {"", std::nullopt},
        // The first element with a value counts.
        {"<a:getcontentlength/><b:getcontentlength>9</b:getcontentlength>", 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MultistatusContentLength(c.xml), c.size) << c.xml;
    }
}

}  // namespace
