#include "settings/exclude_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ExcludeRules, MatchesNamesPathsAndFolders) {
    // patterns, relative path, is a folder, left out
    const struct {
        std::vector<std::string> patterns;
        const char* path;
        bool isFolder;
        bool excluded;
    } cases[] = {
        {{}, "a.tmp", false, false},
        // Without '/': the entry's own name, at any depth.
        {{"*.tmp"}, "a.tmp", false, true},
        {{"*.tmp"}, "sub/deep/a.tmp", false, true},
        {{"*.tmp"}, "a.tmp.txt", false, false},
        {{"*~"}, "notes.txt~", false, true},
        {{"*"}, ".hidden", false, true},
        {{"?.txt"}, "ab.txt", false, false},
        {{"[ab].txt"}, "b.txt", false, true},
        {{"[!ab].txt"}, "b.txt", false, false},
        {{"[]x].txt"}, "].txt", false, true},
        {{"[[:digit:]]*"}, "7up", false, true},
        {{"\\*.txt"}, "*.txt", false, true},
        {{"\\*.txt"}, "a.txt", false, false},
        {{"cache"}, "cache", true, true},
        {{"cache"}, "sub/cache", true, true},
        {{"cache"}, "cache", false, true},
        {{"CACHE"}, "cache", true, false},
        // A trailing '/': folders only.
        {{"cache/"}, "cache", true, true},
        {{"cache/"}, "cache", false, false},
        {{"cache/"}, "sub/cache", true, true},
        // With '/': the path below the source folder; '*' stops at '/'.
        {{"sub/*.log"}, "sub/a.log", false, true},
        {{"sub/*.log"}, "a.log", false, false},
        {{"sub/*.log"}, "other/sub/a.log", false, false},
        {{"*/a.log"}, "sub/deep/a.log", false, false},
        {{"*/*/a.log"}, "sub/deep/a.log", false, true},
        {{"/build"}, "build", true, true},
        {{"/build"}, "sub/build", true, false},
        {{"sub/cache/"}, "sub/cache", true, true},
        {{"sub/cache/"}, "sub/cache", false, false},
        {{"s?b/[a-c]*"}, "sub/b.txt", false, true},
        // Several patterns: any one leaves the entry out.
        {{"*.tmp", "*.bak"}, "x.bak", false, true},
        {{"*.tmp", "*.bak"}, "x.txt", false, false},
    };
    for (const auto& c : cases) {
        ExcludeRules rules;
        std::string all;
        for (const auto& pattern : c.patterns) {
            EXPECT_EQ(rules.Add(pattern), "") << pattern;
            all += " '" + pattern + "'";
        }
        EXPECT_EQ(rules.Excludes(c.path, c.isFolder), c.excluded)
            << all << " on " << c.path << (c.isFolder ? " (folder)" : "");
    }
}

TEST(ExcludeRules, RefusesMalformedPatternsNamingThem) {
    // pattern, refusal ("" when it is well formed)
    const struct {
        const char* pattern;
        const char* refusal;
    } cases[] = {
        {"[abc", "/exclude pattern \"[abc\" is malformed: its '[' has no closing ']'"},
        {"a/[b/c", "/exclude pattern \"a/[b/c\" is malformed: its '[' has no closing ']'"},
        {"[]", "/exclude pattern \"[]\" is malformed: its '[' has no closing ']'"},
        {"[[:alpha:]", "/exclude pattern \"[[:alpha:]\" is malformed: its '[' has no closing ']'"},
        {"[[:alpha]", "/exclude pattern \"[[:alpha]\" is malformed: its '[' has no closing ']'"},
        {"a\\", "/exclude pattern \"a\\\" is malformed: it ends in a lone '\\'"},
        {"/", "/exclude pattern \"/\" is malformed: it is empty"},
        {"", "/exclude pattern \"\" is malformed: it is empty"},
        {"[]]", ""},
        {"[!]]", ""},
        {"\\[abc", ""},
        {"[a\\]]", ""},
        {"a\\\\", ""},
    };
    for (const auto& c : cases) {
        ExcludeRules rules;
        EXPECT_EQ(rules.Add(c.pattern), c.refusal) << c.pattern;
        EXPECT_EQ(rules.Empty(), *c.refusal != '\0') << c.pattern;
    }
}

class ExcludeFileTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / "sendrix_exclude_rules_test";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& text) {
        const fs::path path = folder_ / "patterns";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path folder_;
};

TEST_F(ExcludeFileTest, ReadsOnePatternALineSkippingCommentsAndBlankLines) {
    ExcludeRules rules;
    EXPECT_EQ(rules.AddFile(Write("# editor files\n*~\r\n\n  #not a comment\ncache/\n*.tmp")), "");
    // name, is a folder, left out
    const struct {
        const char* path;
        bool isFolder;
        bool excluded;
    } cases[] = {
        {"a.txt~", false, true},
        {"sub/cache", true, true},
        {"x.tmp", false, true},
        {"# editor files", false, false},
        {"  #not a comment", false, true},
        {"a.txt", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules.Excludes(c.path, c.isFolder), c.excluded) << c.path;
    }
}

TEST_F(ExcludeFileTest, RefusesAMalformedLineByItsNumberAndAFileThatCannotBeRead) {
    const std::string path = Write("*.tmp\n# fine\n[oops\n");
    ExcludeRules rules;
    EXPECT_EQ(rules.AddFile(path), "/exclude-from file \"" + path +
                                       "\", line 3: the pattern is malformed: its '[' has no "
                                       "closing ']'");
    const std::string missing = (folder_ / "missing").string();
    EXPECT_EQ(ExcludeRules().AddFile(missing),
              "/exclude-from cannot read \"" + missing + "\": No such file or directory");
    EXPECT_EQ(ExcludeRules().AddFile(folder_.string()),
              "/exclude-from cannot read \"" + folder_.string() + "\": it is not a regular file");
    const std::string fifo = (folder_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ExcludeRules().AddFile(fifo),
              "/exclude-from cannot read \"" + fifo + "\": it is not a regular file");
    EXPECT_EQ(ExcludeRules().AddFile("/dev/zero"),
              "/exclude-from cannot read \"/dev/zero\": it is not a regular file");
    if (geteuid() != 0) {
        chmod(path.c_str(), 0);
        EXPECT_EQ(ExcludeRules().AddFile(path),
                  "/exclude-from cannot read \"" + path + "\": Permission denied");
    }
}

}  // namespace
