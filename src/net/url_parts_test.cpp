#include "net/url_parts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using net::Scheme;
using net::SplitUrl;

TEST(SplitUrl, SplitsUrlsIntoSchemeHostPortAndPath) {
    struct Case {
        const char* url;
        Scheme scheme;
        const char* host;
        uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        // url, scheme, host, port, path
        {"http://example.com/in/", Scheme::Http, "example.com", 80, "/in/"},
        {"http://example.com:8080/in/x.txt", Scheme::Http, "example.com", 8080,
         "/in/x.txt"},
        {"https://example.com/up", Scheme::Https, "example.com", 443, "/up"},
        {"HTTPS://Example.com:8443/Up", Scheme::Https, "Example.com", 8443, "/Up"},
        {"ftp://files.example.com/pub/", Scheme::Ftp, "files.example.com", 21, "/pub/"},
        {"ftp://files.example.com:2121", Scheme::Ftp, "files.example.com", 2121, "/"},
        {"http://[::1]:8080/in/", Scheme::Http, "::1", 8080, "/in/"},
        {"ftp://[::1]/", Scheme::Ftp, "::1", 21, "/"},
        {"http://user:secret@example.com/in/", Scheme::Http, "example.com", 80, "/in/"},
        {"ftp://user:secret@example.com/in/", Scheme::Ftp, "example.com", 21, "/in/"},
        {"http://example.com/up.php?x=1&y=2", Scheme::Http, "example.com", 80,
         "/up.php?x=1&y=2"},
        {"http://example.com/up?to=ftp:///x", Scheme::Http, "example.com", 80,
         "/up?to=ftp:///x"},
        {"http://example.com/my files/a b?q=c d", Scheme::Http, "example.com", 80,
         "/my%20files/a%20b?q=c%20d"},
        {"http://example.com/a%20b/%41%2F", Scheme::Http, "example.com", 80,
         "/a%20b/%41%2F"},
        {"ftp://example.com/my%20files/%41%25", Scheme::Ftp, "example.com", 21,
         "/my files/A%"},
        {"ftp://example.com/my files/", Scheme::Ftp, "example.com", 21, "/my files/"},
        {"sftp://example.com/in/", Scheme::Sftp, "example.com", 22, "/in/"},
        {"sftp://u@[::1]:2222/~/a%20b/%23%25", Scheme::Sftp, "::1", 2222, "/~/a b/#%"},
        {"ftps://files.example.com/pub/", Scheme::Ftps, "files.example.com", 990, "/pub/"},
        {"FTPS://[::1]:2990/my%20files/%41%25 b", Scheme::Ftps, "::1", 2990,
         "/my files/A% b"},
        {"http://example.com/\xC3\xA9t\xC3\xA9/", Scheme::Http, "example.com", 80,
         "/\xC3\xA9t\xC3\xA9/"},
        {"http://example.com/\xFF\xFE/", Scheme::Http, "example.com", 80, "/\xFF\xFE/"},
        {"gopher://example.com/", Scheme::Unknown, "example.com", 70, "/"},
        {"foo://example.com/x", Scheme::Unknown, "example.com", 0, "/x"},
    };
    for (const Case& c : cases) {
        const auto split = SplitUrl(c.url);
        ASSERT_TRUE(split.Ok()) << c.url << ": " << split.Fault().text;
        EXPECT_EQ(split.Value().scheme, c.scheme) << c.url;
        EXPECT_EQ(split.Value().host, c.host) << c.url;
        EXPECT_EQ(split.Value().port, c.port) << c.url;
        // The path with its query, as the URL names the resource.
        EXPECT_EQ(split.Value().path + split.Value().query, c.path) << c.url;
    }
}

TEST(SplitUrl, LoginAndQueryComeApart) {
    // url, user, password, path, query
    const struct {
        const char* url;
        const char* user;
        const char* password;
        const char* path;
        const char* query;
    } cases[] = {
        {"ftp://tester:secret@example.com/in/", "tester", "secret", "/in/", ""},
        {"http://a%40b:p%3Aw%25d@example.com/", "a@b", "p:w%d", "/", ""},
        {"http://only@example.com/in/", "only", "", "/in/", ""},
        {"http://:pw@example.com/in/", "", "pw", "/in/", ""},
        {"http://example.com/in/", "", "", "/in/", ""},
        {"http://example.com/in/?token=a.b c", "", "", "/in/", "?token=a.b%20c"},
        {"http://example.com/up.php?x=1", "", "", "/up.php", "?x=1"},
        {"ftp://example.com/in%3Fx/?q=1", "", "", "/in?x/", "?q=1"},
    };
    for (const auto& c : cases) {
        const auto split = SplitUrl(c.url);
        ASSERT_TRUE(split.Ok()) << c.url << ": " << split.Fault().text;
        EXPECT_EQ(split.Value().user, c.user) << c.url;
        EXPECT_EQ(split.Value().password, c.password) << c.url;
        EXPECT_EQ(split.Value().path, c.path) << c.url;
        EXPECT_EQ(split.Value().query, c.query) << c.url;
    }
    // A login that would carry a second command line never comes out of the split.
    for (const char* url : {"ftp://tester:secret%0D%0ADELE%20x@example.com/",
                            "http://a%0Ab:pw@example.com/", "ftp://a:b%00@example.com/"}) {
        EXPECT_FALSE(SplitUrl(url).Ok()) << url;
    }
}

TEST(SplitUrl, RefusesWhatIsNoUrlWithAnExplanation) {
    const std::string cases[] = {
        // url
        "not a url",
        "",
        "http://",
        "http://example.com:99999/",
        "ftp://example.com/a%0Db",
        "ftp://example.com/a%0Ab",
        "ftp://example.com/a%00b",
        "ftps://example.com/a%0Db",
        "http://exa mple.com/",
        // No host: libcurl would take the first path element for one.
        "http:///in/",
        "https:///",
        "ftp:///in/x.txt",
        "sftp:///~/in/",
        "http://user:pw@/in/",
        "http://:8080/in/",
        "http://@/in/",
    };
    for (const std::string& url : cases) {
        const auto split = SplitUrl(url);
        ASSERT_FALSE(split.Ok()) << url;
        EXPECT_EQ(split.Fault().kind, net::ErrorKind::InvalidUrl) << url;
        const std::string& text = split.Fault().text;
        EXPECT_GT(text.size(), 1u) << url;
        EXPECT_EQ(text.back(), '\n') << url;
    }
}

TEST(SplitUrl, PartsPastTheLimitFailUncut) {
    const std::size_t limit = net::kUrlPartLimit;
    // url, splits
    const struct {
        std::string url;
        bool ok;
    } cases[] = {
        {"http://example.com/" + std::string(limit - 2, 'a'), true},  // "/" + 4094: 4095 bytes
        {"http://example.com/" + std::string(limit - 1, 'a'), false},
        {"http://example.com/" + std::string(limit - 6, 'a') + " b", true},  // " " grows to %20
        {"http://example.com/" + std::string(limit - 5, 'a') + " b", false},
        {"http://example.com/" + std::string(100000, 'a'), false},
        {"http://example.com/in/?" + std::string(limit - 2, 'q'), true},
        {"http://example.com/in/?" + std::string(limit - 1, 'q'), false},
    };
    for (const auto& c : cases) {
        const auto split = SplitUrl(c.url);
        EXPECT_EQ(split.Ok(), c.ok) << c.url.size() << " bytes";
        if (!c.ok && !split.Ok()) {
            EXPECT_EQ(split.Fault().kind, net::ErrorKind::InvalidUrl) << c.url.size() << " bytes";
        }
    }
}

TEST(SplitUrl, GivenLengthLimitsTheUrl) {
    const std::string url = "http://example.com/in/and-more";
    const auto split = SplitUrl(std::string_view(url).substr(0, 22));
    ASSERT_TRUE(split.Ok()) << split.Fault().text;
    EXPECT_EQ(split.Value().path, "/in/");
}

TEST(SplitUrl, EverySchemeBelongsToOneProtocol) {
    EXPECT_EQ(net::ProtocolOf(Scheme::Http), net::Protocol::Http);
    EXPECT_EQ(net::ProtocolOf(Scheme::Https), net::Protocol::Http);
    EXPECT_EQ(net::ProtocolOf(Scheme::Ftp), net::Protocol::Ftp);
    EXPECT_EQ(net::ProtocolOf(Scheme::Ftps), net::Protocol::Ftp);
    EXPECT_EQ(net::ProtocolOf(Scheme::Sftp), net::Protocol::Sftp);
    EXPECT_FALSE(net::ProtocolOf(Scheme::Unknown));
}

TEST(EscapeUrlSegment, KeepsUnreservedBytesAndEncodesTheRest) {
    struct Case {
        std::string name;
        std::string escaped;
    };
    const Case cases[] = {
        // name, escaped
        {"", ""},
        {"report.txt", "report.txt"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b#1%.txt", "a%20b%231%25.txt"},
        {"x/y?z", "x%2Fy%3Fz"},
        {"+&=;:@!$'()*,", "%2B%26%3D%3B%3A%40%21%24%27%28%29%2A%2C"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
        {std::string("a\0b", 3), "a%00b"},
        {"\r\n\t", "%0D%0A%09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeUrlSegment(c.name), c.escaped) << "name: " << c.name;
    }
}

}  // namespace
