#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "net/internet.h"
#include "posix/last_error.h"

namespace {

constexpr uint32_t kBufferSize = 260;

struct Split {
    bool ok = false;
    int scheme = 0;
    std::string host;
    uint16_t port = 0;
    std::string path;
};

// Splits url (its first urlLength bytes; 0: all of it) into buffers of the sizes given.
Split CrackUrl(const std::string& url, uint32_t hostSize = kBufferSize,
               uint32_t pathSize = kBufferSize, uint32_t urlLength = 0) {
    std::string host(hostSize, '#');
    std::string path(pathSize, '#');
    URL_COMPONENTSA parts;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = hostSize;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = pathSize;
    Split split;
    split.ok = InternetCrackUrlA(url.c_str(), urlLength, 0, &parts);
    if (split.ok) {
        split.scheme = parts.nScheme;
        split.host.assign(host.data(), parts.dwHostNameLength);
        split.port = parts.nPort;
        split.path.assign(path.data(), parts.dwUrlPathLength);
        EXPECT_EQ(host[parts.dwHostNameLength], '\0') << url;
        EXPECT_EQ(path[parts.dwUrlPathLength], '\0') << url;
    }
    return split;
}

TEST(InternetCrackUrl, SplitsUrlsIntoSchemeHostPortAndPath) {
    struct Case {
        const char* url;
        int scheme;
        const char* host;
        uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        // url, scheme, host, port, path
        {"http://example.com/in/", INTERNET_SCHEME_HTTP, "example.com", 80, "/in/"},
        {"http://example.com:8080/in/x.txt", INTERNET_SCHEME_HTTP, "example.com", 8080,
         "/in/x.txt"},
        {"https://example.com/up", INTERNET_SCHEME_HTTPS, "example.com", 443, "/up"},
        {"HTTPS://Example.com:8443/Up", INTERNET_SCHEME_HTTPS, "Example.com", 8443, "/Up"},
        {"ftp://files.example.com/pub/", INTERNET_SCHEME_FTP, "files.example.com", 21, "/pub/"},
        {"ftp://files.example.com:2121", INTERNET_SCHEME_FTP, "files.example.com", 2121, "/"},
        {"http://[::1]:8080/in/", INTERNET_SCHEME_HTTP, "::1", 8080, "/in/"},
        {"ftp://[::1]/", INTERNET_SCHEME_FTP, "::1", 21, "/"},
        {"http://user:secret@example.com/in/", INTERNET_SCHEME_HTTP, "example.com", 80, "/in/"},
        {"ftp://user:secret@example.com/in/", INTERNET_SCHEME_FTP, "example.com", 21, "/in/"},
        {"http://example.com/up.php?x=1&y=2", INTERNET_SCHEME_HTTP, "example.com", 80,
         "/up.php?x=1&y=2"},
        {"http://example.com/up?to=ftp:///x", INTERNET_SCHEME_HTTP, "example.com", 80,
         "/up?to=ftp:///x"},
        {"http://example.com/my files/a b?q=c d", INTERNET_SCHEME_HTTP, "example.com", 80,
         "/my%20files/a%20b?q=c%20d"},
        {"http://example.com/a%20b/%41%2F", INTERNET_SCHEME_HTTP, "example.com", 80,
         "/a%20b/%41%2F"},
        {"ftp://example.com/my%20files/%41%25", INTERNET_SCHEME_FTP, "example.com", 21,
         "/my files/A%"},
        {"ftp://example.com/my files/", INTERNET_SCHEME_FTP, "example.com", 21, "/my files/"},
        {"sftp://example.com/in/", INTERNET_SCHEME_SFTP, "example.com", 22, "/in/"},
        {"sftp://u@[::1]:2222/~/a%20b/%23%25", INTERNET_SCHEME_SFTP, "::1", 2222, "/~/a b/#%"},
        {"ftps://files.example.com/pub/", INTERNET_SCHEME_FTPS, "files.example.com", 990, "/pub/"},
        {"FTPS://[::1]:2990/my%20files/%41%25 b", INTERNET_SCHEME_FTPS, "::1", 2990,
         "/my files/A% b"},
        {"http://example.com/\xC3\xA9t\xC3\xA9/", INTERNET_SCHEME_HTTP, "example.com", 80,
         "/\xC3\xA9t\xC3\xA9/"},
        {"http://example.com/\xFF\xFE/", INTERNET_SCHEME_HTTP, "example.com", 80, "/\xFF\xFE/"},
        {"gopher://example.com/", INTERNET_SCHEME_UNKNOWN, "example.com", 70, "/"},
        {"foo://example.com/x", INTERNET_SCHEME_UNKNOWN, "example.com", 0, "/x"},
    };
    for (const Case& c : cases) {
        const Split split = CrackUrl(c.url);
        ASSERT_TRUE(split.ok) << c.url << ": " << LastErrorText();
        EXPECT_EQ(split.scheme, c.scheme) << c.url;
        EXPECT_EQ(split.host, c.host) << c.url;
        EXPECT_EQ(split.port, c.port) << c.url;
        EXPECT_EQ(split.path, c.path) << c.url;
    }
}

TEST(InternetCrackUrl, LoginAndQueryComeApartWhenAskedFor) {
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
        char user[kBufferSize], password[kBufferSize], path[kBufferSize], query[kBufferSize];
        URL_COMPONENTSA parts;
        parts.lpszUserName = user;
        parts.dwUserNameLength = sizeof user;
        parts.lpszPassword = password;
        parts.dwPasswordLength = sizeof password;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = sizeof path;
        parts.lpszExtraInfo = query;
        parts.dwExtraInfoLength = sizeof query;
        ASSERT_TRUE(InternetCrackUrlA(c.url, 0, 0, &parts)) << c.url << ": " << LastErrorText();
        EXPECT_EQ(std::string(user, parts.dwUserNameLength), c.user) << c.url;
        EXPECT_EQ(std::string(password, parts.dwPasswordLength), c.password) << c.url;
        EXPECT_EQ(std::string(path, parts.dwUrlPathLength), c.path) << c.url;
        EXPECT_EQ(std::string(query, parts.dwExtraInfoLength), c.query) << c.url;
    }
    // A login that would carry a second command line never comes out of the split.
    for (const char* url : {"ftp://tester:secret%0D%0ADELE%20x@example.com/",
                            "http://a%0Ab:pw@example.com/", "ftp://a:b%00@example.com/"}) {
        EXPECT_FALSE(CrackUrl(url).ok) << url;
    }
}

TEST(InternetCrackUrl, RefusesWhatIsNoUrlWithAnExplanation) {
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
        SetLastError(0);
        EXPECT_FALSE(CrackUrl(url).ok) << url;
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL) << url;
        const std::string text = LastErrorText();
        EXPECT_GT(text.size(), 1u) << url;
        EXPECT_EQ(text.back(), '\n') << url;
    }
}

TEST(InternetCrackUrl, PartsThatDoNotFitTheirBuffersFailUncut) {
    struct Case {
        const char* url;
        uint32_t hostSize;
        uint32_t pathSize;
        bool ok;
    };
    const Case cases[] = {
        // url, host buffer size, path buffer size, splits
        {"http://abcd/xyz", 5, 5, true},   // each part fits with its terminator
        {"http://abcd/xyz", 4, 5, false},  // host one byte short
        {"http://abcd/xyz", 5, 4, false},  // path one byte short
        {"http://abcd/a b", 5, 6, false},  // the path grows to "/a%20b"
        {"http://abcd/a b", 5, 7, true},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        const Split split = CrackUrl(c.url, c.hostSize, c.pathSize);
        EXPECT_EQ(split.ok, c.ok) << c.url << " host " << c.hostSize << " path " << c.pathSize;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL) << c.url;
        }
    }
}

TEST(InternetCrackUrl, VeryLongUrlFailsInTheDriversBuffersAndSplitsInLargeOnes) {
    const std::string url = "http://example.com/" + std::string(100000, 'a');
    EXPECT_FALSE(CrackUrl(url).ok);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);

    const Split split = CrackUrl(url, kBufferSize, 100002);
    ASSERT_TRUE(split.ok) << LastErrorText();
    EXPECT_TRUE(split.path == "/" + std::string(100000, 'a'))
        << "path of " << split.path.size() << " bytes";
}

TEST(InternetCrackUrl, GivenLengthLimitsTheUrl) {
    const Split split = CrackUrl("http://example.com/in/and-more", kBufferSize, kBufferSize, 22);
    ASSERT_TRUE(split.ok) << LastErrorText();
    EXPECT_EQ(split.path, "/in/");
}

}  // namespace
