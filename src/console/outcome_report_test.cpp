#include "console/outcome_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReportedUrl, JoinsTheOriginWithTheRemoteName) {
    // origin, login folder, names are URL paths, remote name, URL
    const struct {
        const char* origin;
        const char* folder;
        bool urlPaths;
        const char* remoteName;
        const char* url;
    } cases[] = {
        {"http://h:80", "", true, "/in/a%20b.txt?x=1", "http://h:80/in/a%20b.txt?x=1"},
        {"ftp://h:21", "/home/u", false, "/home/u/in/a b#1%.txt", "ftp://h:21/in/a%20b%231%25.txt"},
        {"ftp://h:21", "/home/u", false, "/home/u", "ftp://h:21/"},
        {"ftp://h:21", "/home/u", false, "/home/user2/x", "ftp://h:21/home/user2/x"},
        {"ftp://h:21", "/", false, "/in/x.txt", "ftp://h:21/in/x.txt"},
        {"ftp://h:21", "", false, "/in/\xff\n.bin", "ftp://h:21/in/%FF%0A.bin"},
        {"ftp://h:21", "/home/u/", false, "/home/u/in/x", "ftp://h:21/in/x"},
    };
    for (const auto& c : cases) {
        SetReportOrigin(c.origin, c.folder, c.urlPaths);
        EXPECT_EQ(ReportedUrl(c.remoteName), c.url) << c.remoteName;
    }
}

}  // namespace
