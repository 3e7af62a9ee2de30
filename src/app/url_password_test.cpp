#include "app/url_password.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BlankUrlPassword, OverwritesThePasswordAloneInPlace) {
    // url, the same url after blanking ('#' stands for a NUL byte)
    const struct {
        const char* url;
        const char* blanked;
    } cases[] = {
        {"ftp://tester:secret@127.0.0.1:2121/in/", "ftp://tester:######@127.0.0.1:2121/in/"},
        {"http://u:p%40ss@host/a@b/", "http://u:######@host/a@b/"},
        {"http://u:a@b@host/", "http://u:###@host/"},
        {"http://u:@host/", "http://u:@host/"},
        {"http://:pw@host/", "http://:##@host/"},
        {"http://user@host/in/", "http://user@host/in/"},
        {"http://host/in/?mail=a:b@c", "http://host/in/?mail=a:b@c"},
        {"http://host:8080/in/", "http://host:8080/in/"},
        {"https://u:pw@host", "https://u:##@host"},
        // The split takes one to three slashes after the scheme, so the blanking does too.
        {"ftp:/tester:secret@host/in/", "ftp:/tester:######@host/in/"},
        {"ftp:///tester:secret@host/in/", "ftp:///tester:######@host/in/"},
        {"x1+.-:/u:pw@host/", "x1+.-:/u:##@host/"},
        {"ftp:////u:pw@host/", "ftp:////u:pw@host/"},
        {"2A:/u:pw@host/", "2A:/u:##@host/"},
        {"a b://u:pw@host/", "a b://u:pw@host/"},
        {"not a url", "not a url"},
    };
    for (const auto& c : cases) {
        std::string url = c.url;
        BlankUrlPassword(url.data());
        for (char& byte : url) {
            if (byte == '\0') byte = '#';
        }
        EXPECT_EQ(url, c.blanked) << c.url;
    }
}

}  // namespace
