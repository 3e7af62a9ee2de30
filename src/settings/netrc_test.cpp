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
