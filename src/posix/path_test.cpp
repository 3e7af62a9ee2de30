#include "posix/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(Path, JoinPutsExactlyOneSlashBetweenTheParts) {
    // folder, name, joined
    const struct {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/home/u", "a.txt", "/home/u/a.txt"},
        {"/home/u/", "a.txt", "/home/u/a.txt"},
        {"/home/u", "/a.txt", "/home/u/a.txt"},
        {"/home/u//", "//a.txt", "/home/u/a.txt"},
        {"/", "a.txt", "/a.txt"},
        {"/", "/a.txt", "/a.txt"},
        {"rel", "sub/*.*", "rel/sub/*.*"},
        {"", "a.txt", "a.txt"},
        {"/home/u", "", "/home/u"},
        {"/data", "caf\xc3\xa9 %s.txt", "/data/caf\xc3\xa9 %s.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathJoin(c.folder, c.name), c.joined)
            << "folder \"" << c.folder << "\", name \"" << c.name << "\"";
    }
}

TEST(Path, RemoveLastElementKeepsTheRoot) {
    // path, without its last element
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/u/*.txt", "/home/u"},
        {"/home/u/", "/home/u"},
        {"/a.txt", "/"},
        {"/", "/"},
        {"a.txt", ""},
        {"", ""},
        {"rel/x", "rel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathRemoveLastElement(c.path), c.folder) << "path \"" << c.path << "\"";
    }
}

TEST(Path, LastElementAndRelativeness) {
    // path, last element, relative
    const struct {
        const char* path;
        const char* last;
        bool relative;
    } cases[] = {
        {"/home/u/*.txt", "*.txt", false},
        {"/home/u/", "", false},
        {"/", "", false},
        {"a.txt", "a.txt", true},
        {"out/a.txt", "a.txt", true},
        {"./x", "x", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathLastElement(c.path), c.last) << "path \"" << c.path << "\"";
        EXPECT_EQ(PathIsRelative(c.path), c.relative) << "path \"" << c.path << "\"";
    }
}

TEST(Path, LimitCountsTheTerminator) {
    EXPECT_TRUE(FitsPathLimit(std::string(kPathLimit - 1, 'a')));
    EXPECT_FALSE(FitsPathLimit(std::string(kPathLimit, 'a')));
    EXPECT_TRUE(FitsPathLimit(""));
}

TEST(Path, DirectoryTestFollowsLinks) {
    namespace fs = std::filesystem;
    const fs::path top = fs::path(testing::TempDir()) / "sendrix_path_test";
    fs::remove_all(top);
    fs::create_directories(top / "folder");
    fs::create_directory_symlink(top / "folder", top / "folder_link");
    fs::create_symlink(top / "missing", top / "dangling");
    {
        std::FILE* f = std::fopen((top / "file").c_str(), "w");
        std::fclose(f);
    }

    // entry, is a folder
    const struct {
        const char* entry;
        bool folder;
    } cases[] = {
        {"folder", true},    {"folder_link", true}, {"file", false},
        {"dangling", false}, {"absent", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathIsDirectory(top / c.entry), c.folder) << "entry " << c.entry;
    }
    fs::remove_all(top);
}

TEST(Path, ResolveFollowsEveryLinkAndInsideComparesWholeElements) {
    namespace fs = std::filesystem;
    const fs::path top = fs::canonical(testing::TempDir()) / "sendrix_path_resolve_test";
    fs::remove_all(top);
    fs::create_directories(top / "tree" / "sub");
    fs::create_directory_symlink("..", top / "tree" / "up");
    fs::create_directory_symlink("sub", top / "tree" / "alias");
    fs::create_symlink(top / "missing", top / "tree" / "dangling");

    // path below top, resolved path ("" for an unresolvable one)
    const struct {
        const char* path;
        std::string resolved;
    } resolutions[] = {
        {"tree/sub", top / "tree/sub"},
        {"tree/alias", top / "tree/sub"},
        {"tree/up", top},
        {"tree/up/tree/./sub/..", top / "tree"},
        {"tree/dangling", ""},
    };
    for (const auto& r : resolutions) {
        EXPECT_EQ(PathResolve(top / r.path), r.resolved) << "path " << r.path;
    }
    EXPECT_EQ(PathResolve(std::string(kPathLimit, 'a')), "");

    // path, folder, inside
    const struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/a/b", "/a", true},  {"/a", "/a", true},   {"/ab", "/a", false},
        {"/a", "/a/b", false}, {"/x/y", "/", true},  {"/a/b", "", false},
        {"/", "/", true},      {"/a/", "/a/", true}, {"/b", "/a/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathIsInside(c.path, c.folder), c.inside)
            << "path " << c.path << ", folder " << c.folder;
    }
    fs::remove_all(top);
}

TEST(Path, CurrentDirectoryIsTheProcessFolder) {
    EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
}

}  // namespace
