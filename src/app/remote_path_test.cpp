#include "app/remote_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(JoinFtpFolder, PutsOneSlashAtTheSeam) {
    // login folder, URL path, remote base path
    const struct {
        const char* folder;
        const char* urlPath;
        const char* joined;
    } cases[] = {
        {"/home/u/", "/in/", "/home/u/in/"},  // both slashes: the folder's is dropped
        {"/home/u/", "in/", "/home/u/in/"},   // folder's slash only
        {"/home/u", "/in/", "/home/u/in/"},   // path's slash only
        {"/home/u", "in/", "/home/u/in/"},    // neither: one is added
        {"/", "/in/x.txt", "/in/x.txt"},
        {"/home/u", "", "/home/u/"},
        {"/", "", "/"},
        {"/pub", "", "/pub/"},
        {"", "", "/"},
        {"", "/in/", "/in/"},
        {"", "in", "/in"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinFtpFolder(c.folder, c.urlPath), c.joined)
            << "folder \"" << c.folder << "\", URL path \"" << c.urlPath << "\"";
    }
}

TEST(UrlPathWantsFileName, LooksAtTheLastElementOnly) {
    // URL path, appends the file name
    const struct {
        const char* urlPath;
        bool appends;
    } cases[] = {
        {"/in/", true},
        {"/v1.0/in/", true},
        {"/a.b/c", true},
        {"/files", true},
        {"", true},
        {"/", true},
        {"/in/up.php", false},
        {"/up.php?x=1", false},
        {"/receive.php", false},
        {"/in/.hidden", false},
        {"in.d", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlPathWantsFileName(c.urlPath), c.appends) << "URL path \"" << c.urlPath << "\"";
    }
}

TEST(PathBelowLoginFolder, OnlyATildeElementStartsAtTheLoginFolder) {
    // URL path, the rest below the login folder (nullopt: absolute as it stands)
    const struct {
        std::string_view urlPath;
        std::optional<std::string_view> rest;
    } cases[] = {
        {"/~/in/", "/in/"},
        {"/~/x.txt", "/x.txt"},
        {"/~/", "/"},
        {"/~", ""},
        {"/in/", std::nullopt},
        {"/", std::nullopt},
        {"/~user/in/", std::nullopt},
        {"/~~/in/", std::nullopt},
        {"/in/~/", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathBelowLoginFolder(c.urlPath), c.rest) << "URL path \"" << c.urlPath << "\"";
    }
}

TEST(UrlOrigin, NamesSchemeHostAndPortWithoutTheLogin) {
    // URL, host, port, origin
    const struct {
        const char* url;
        const char* host;
        uint16_t port;
        const char* origin;
    } cases[] = {
        {"http://example.com/in/", "example.com", 80, "http://example.com:80"},
        {"FTP://user:secret@h/x", "h", 21, "ftp://h:21"},
        {"https://[::1]:8443/", "::1", 8443, "https://[::1]:8443"},
        {"sftp://me@host/~/in/", "host", 22, "sftp://host:22"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlOrigin(c.url, c.host, c.port), c.origin) << c.url;
    }
}

}  // namespace
