#include "settings/usage_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> UsageLines() {
    std::vector<std::string> lines;
    const std::string text = kUsageText;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last line break";
    return lines;
}

TEST(UsageText, HasItsSizeLinesAndNoFormatCharacter) {
    EXPECT_EQ(std::strlen(kUsageText), 1606u);
    EXPECT_EQ(UsageLines().size(), 35u);
    EXPECT_EQ(std::strchr(kUsageText, '%'), nullptr);
    EXPECT_EQ(UsageLines().back(), "");
}

TEST(UsageText, IndentsWithOneTabOnlyInTheSyntaxLines) {
    const auto lines = UsageLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        const std::size_t tabs = std::count(lines[i].begin(), lines[i].end(), '\t');
        const bool syntaxLine = number >= 4 && number <= 6;
        EXPECT_EQ(tabs, syntaxLine ? 1u : 0u) << "line " << number << ": " << lines[i];
        if (syntaxLine) {
            EXPECT_EQ(lines[i][0], '\t') << "line " << number;
        }
    }
}

TEST(UsageText, KeepsItsColumns) {
    const auto lines = UsageLines();
    // Two-column lines: "  " and the item padded to 16 characters, the description after.
    for (std::size_t number : {10, 11, 13, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}) {
        const std::string& line = lines[number - 1];
        ASSERT_GT(line.size(), 16u) << "line " << number;
        EXPECT_EQ(line.substr(0, 2), "  ") << "line " << number << ": " << line;
        EXPECT_NE(line[2], ' ') << "line " << number << ": " << line;
        EXPECT_EQ(line[15], ' ') << "line " << number << ": " << line;
        EXPECT_NE(line[16], ' ') << "line " << number << ": " << line;
    }
    // Continuation lines: exactly 16 or 17 leading blanks.
    // line number, leading blanks
    const struct {
        std::size_t number;
        std::size_t blanks;
    } indents[] = {{12, 17}, {19, 16}, {31, 16}, {32, 17}, {33, 17}, {34, 17}};
    for (const auto& c : indents) {
        const std::string& line = lines[c.number - 1];
        EXPECT_EQ(line.find_first_not_of(' '), c.blanks) << "line " << c.number << ": " << line;
    }
    // Level lines: the word padded to eight characters, then " - ".
    for (std::size_t number : {32, 33, 34}) {
        const std::string& line = lines[number - 1];
        EXPECT_EQ(line.substr(25, 3), " - ") << "line " << number << ": " << line;
        EXPECT_NE(line[28], ' ') << "line " << number << ": " << line;
    }
}

TEST(UsageText, ListsEverySwitch) {
    const std::string text = kUsageText;
    for (const char* name : {"passive", "validate", "delete", "proxy", "post", "noappend", "move",
                             "subdir", "stop", "archive", "timeout", "credentials", "display"}) {
        EXPECT_NE(text.find(std::string("\n  /") + name + " "), std::string::npos) << name;
    }
}

TEST(BannerNotice, IsOneLineNamingTheLicence) {
    const std::string notice = kBannerNotice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
    EXPECT_EQ(notice.find('%'), std::string::npos);
    EXPECT_NE(notice.find("MIT License"), std::string::npos);
}

}  // namespace

TEST(ExtendedUsageText, NamesEverySwitchAddedSinceOnItsOwnLineWithinEightyColumns) {
    const std::string text = kExtendedUsageText;
    EXPECT_EQ(text.find('%'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    for (const char* name : {"tls", "key", "knownhosts", "retry", "atomic", "verify", "parallel",
                             "json", "dryrun", "netrc", "help", "version", "exclude",
                             "exclude-from", "limit", "update", "keeptime", "endpoint",
                             "region", "partsize"}) {
        const std::string row = std::string("\n  /") + name + " ";
        EXPECT_NE(text.find(row), std::string::npos) << name;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    }
}

TEST(HelpUsageText, DescribesEverySwitchAsItWorksOnLinux) {
    const std::string usage = kUsageText;
    for (const auto& [piece, replacement] : HelpUsageReplacements()) {
        const std::size_t at = usage.find(piece);
        EXPECT_NE(at, std::string::npos) << piece;
        EXPECT_EQ(usage.find(piece, at + 1), std::string::npos) << piece << " stands twice";
    }
    const std::string text = HelpUsageText();
    EXPECT_EQ(text.find('%'), std::string::npos);
    EXPECT_EQ(text.find('\\'), std::string::npos) << "paths are written with '/'";
    for (const char* name : {"passive", "validate", "delete", "proxy", "post", "noappend", "move",
                             "subdir", "stop", "archive", "timeout", "credentials", "display"}) {
        EXPECT_NE(text.find(std::string("\n  /") + name + " "), std::string::npos) << name;
    }
    // The usage text's words for another system's settings, and its defaults there.
    for (const char* foreign : {"Internet Explorer", "(FTP only)", "default: 0", "archive flag"}) {
        EXPECT_EQ(text.find(foreign), std::string::npos) << foreign;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    }
    EXPECT_EQ(start, text.size()) << "text after the last line break";
}
