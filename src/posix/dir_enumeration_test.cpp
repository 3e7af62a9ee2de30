#include "posix/dir_enumeration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "posix/last_error.h"

namespace {

namespace fs = std::filesystem;

class DirEnumerationTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / "sendrix_dir_enumeration_test";
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "sub.d");
        for (const char* name : {"a.txt", "b.log", ".hidden", "README"}) {
            std::ofstream(folder_ / name) << name;
        }
        fs::create_directory_symlink(folder_ / "sub.d", folder_ / "link.d");
        fs::create_symlink(folder_ / "missing", folder_ / "dangling.txt");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Every yielded entry as (name, isFolder); readdir order is not fixed, so a set.
    std::set<std::pair<std::string, bool>> Entries(const std::string& last) {
        std::set<std::pair<std::string, bool>> entries;
        DirEnumeration enumeration;
        DirEntry entry;
        if (!enumeration.First(folder_ / last, entry)) return entries;
        do {
            entries.emplace(entry.name, entry.isFolder);
        } while (enumeration.Next(entry));
        return entries;
    }

    fs::path folder_;
};

TEST_F(DirEnumerationTest, YieldsTheMatchingEntriesWithTheirKind) {
    using Set = std::set<std::pair<std::string, bool>>;
    // last element of the pattern, entries
    const struct {
        const char* last;
        Set entries;
    } cases[] = {
        {"*.*",
         {{".", true},
          {"..", true},
          {"a.txt", false},
          {"b.log", false},
          {".hidden", false},
          {"README", false},
          {"sub.d", true},
          {"link.d", true},
          {"dangling.txt", false}}},
        {"*.txt", {{"a.txt", false}, {"dangling.txt", false}}},
        {"*.d", {{"sub.d", true}, {"link.d", true}}},
        {"README", {{"README", false}}},
        {"?.*", {{"a.txt", false}, {"b.log", false}, {"..", true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Entries(c.last), c.entries) << "pattern " << c.last;
}

TEST_F(DirEnumerationTest, ALinkedFolderHasItsTargetsIdentity) {
    struct stat target;
    ASSERT_EQ(stat((folder_ / "sub.d").c_str(), &target), 0);
    DirEnumeration enumeration;
    DirEntry entry;
    ASSERT_TRUE(enumeration.First(folder_ / "link.d", entry));
    EXPECT_TRUE(entry.isFolder);
    EXPECT_EQ(entry.device, target.st_dev);
    EXPECT_EQ(entry.inode, target.st_ino);
    EXPECT_FALSE(enumeration.Next(entry));
}

TEST_F(DirEnumerationTest, FailsWhenThereIsNothingToYield) {
    // pattern, errno
    const struct {
        std::string pattern;
        uint32_t code;
    } cases[] = {
        {folder_ / "*.none", ENOENT},
        {folder_ / "absent" / "*.*", ENOENT},
        {folder_ / "a.txt" / "*.*", ENOTDIR},
    };
    for (const auto& c : cases) {
        DirEnumeration enumeration;
        DirEntry entry;
        SetLastError(0);
        EXPECT_FALSE(enumeration.First(c.pattern, entry)) << c.pattern;
        EXPECT_EQ(GetLastError(), c.code) << c.pattern;
        EXPECT_FALSE(enumeration.Next(entry)) << c.pattern;
    }
}

}  // namespace
