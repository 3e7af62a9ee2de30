#include "settings/netrc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FindNetrcLogin, TakesTheHostsEntryElseTheDefault) {
    const std::string text =
        "machine ftp.example.com login alice password secret1\n"
        "machine other.example.com\n"
        "  login bob\n"
        "  account ignored\n"
        "  password \"two words \\\" and \\\\\"\n"
        "macdef init\n"
        "machine inside.macro login no password no\n"
        "\n"
        "default login anonymous password guest@\n";
    // host, login, password
    const struct {
        const char* host;
        const char* login;
        const char* password;
    } cases[] = {
        {"ftp.example.com", "alice", "secret1"},
        {"FTP.Example.COM", "alice", "secret1"},
        {"other.example.com", "bob", "two words \" and \\"},
        {"inside.macro", "anonymous", "guest@"},
        {"unknown.example.com", "anonymous", "guest@"},
        {"ftp.example", "anonymous", "guest@"},
    };
    for (const auto& c : cases) {
        const auto entry = FindNetrcLogin(text, c.host);
        ASSERT_TRUE(entry.has_value()) << c.host;
        EXPECT_EQ(entry->login, c.login) << c.host;
        EXPECT_EQ(entry->password, c.password) << c.host;
    }
}

TEST(FindNetrcLogin, SkipsCommentsAndMacrosWhateverTheLineEnds) {
    // text, host, login and password expected ("" login: no entry)
    const struct {
        const char* text;
        const char* host;
        const char* login;
        const char* password;
    } cases[] = {
        {"# machine old.example login old password gone\nmachine h login u password p\n",
         "old.example", "", ""},
        {"# machine old.example login old password gone\nmachine h login u password p\n", "h",
         "u", "p"},
        {"  # indented comment login x\nmachine h login u password p", "h", "u", "p"},
        {"machine h login u # a note: password wrong\n password p\n", "h", "u", "p"},
        {"#\n#machine h login no password no\nmachine h login u password p", "h", "u", "p"},
        // A '#' where a value belongs is the value.
        {"machine h login #u password #p\n", "h", "#u", "#p"},
        {"machine h login u password \"#p\"\n", "h", "u", "#p"},
        // Macros end at their empty line, with LF or CRLF line ends.
        {"macdef init\r\ncd /in\r\n\r\nmachine h login u password p\r\n", "h", "u", "p"},
        {"macdef init\r\nmachine h login no password no\r\n\r\nmachine h login u password p",
         "h", "u", "p"},
        {"macdef init\ncd /in\n\nmachine h login u password p\n", "h", "u", "p"},
        {"macdef init\n\nmachine h login u password p\n", "h", "u", "p"},
        {"machine h login u password p\r\nmacdef init\r\ncd /in\r\n", "h", "u", "p"},
        {"macdef init\r\nmachine h login no password no\r\n", "h", "", ""},
    };
    for (const auto& c : cases) {
        const auto entry = FindNetrcLogin(c.text, c.host);
        if (*c.login == '\0') {
            EXPECT_FALSE(entry.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(entry.has_value()) << c.text;
        EXPECT_EQ(entry->login, c.login) << c.text;
        EXPECT_EQ(entry->password, c.password) << c.text;
    }
}

TEST(FindNetrcLogin, GivesNothingWithoutAnEntryForTheHost) {
    // text
    const char* texts[] = {
        "",
        "machine a.example login x password y",
        "machine",
        "login lonely password nowhere",
        "machine h login",
    };
    for (const char* text : texts) {
        const auto entry = FindNetrcLogin(text, "h.example");
        EXPECT_FALSE(entry.has_value()) << text;
    }
    // An entry may end the text halfway: what it has counts.
    const auto partial = FindNetrcLogin("machine h login only", "h");
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->login, "only");
    EXPECT_EQ(partial->password, "");
}

}  // namespace
