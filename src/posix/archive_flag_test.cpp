#include "posix/archive_flag.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "posix/last_error.h"

namespace {

namespace fs = std::filesystem;

class ArchiveFlagTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / "sendrix_archive_flag_test";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / "a.txt";
        std::ofstream(path_) << "first";
    }
    void TearDown() override { fs::remove_all(folder_); }

    bool Flag() {
        bool set = false;
        EXPECT_TRUE(ReadArchiveFlag(path_, set)) << LastErrorText();
        return set;
    }

    fs::path folder_;
    std::string path_;
};

TEST_F(ArchiveFlagTest, ANewFileIsFlaggedAndClearingRecordsItsState) {
    EXPECT_TRUE(Flag());
    ASSERT_TRUE(ClearArchiveFlag(path_)) << LastErrorText();
    EXPECT_FALSE(Flag());
    EXPECT_FALSE(Flag()) << "reading must not change the flag";
}

TEST_F(ArchiveFlagTest, AnyChangeOfTimeOrSizeSetsTheFlagAgain) {
    ASSERT_TRUE(ClearArchiveFlag(path_));
    struct stat before;
    ASSERT_EQ(stat(path_.c_str(), &before), 0);

    // The same size with a modification time one nanosecond later.
    timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    if (times[1].tv_nsec == 0) ++times[1].tv_sec;
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    EXPECT_TRUE(Flag()) << "new time";

    // A different size with the recorded modification time put back.
    ASSERT_TRUE(ClearArchiveFlag(path_));
    std::ofstream(path_, std::ios::app) << " and more";
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    EXPECT_TRUE(Flag()) << "new size";
}

TEST_F(ArchiveFlagTest, AForeignAttributeValueReadsAsFlagged) {
    // attribute value
    const std::string values[] = {"", "garbage", std::string(200, '9')};
    for (const auto& value : values) {
        ASSERT_EQ(setxattr(path_.c_str(), "user.sendrix.archived", value.data(), value.size(), 0),
                  0);
        EXPECT_TRUE(Flag()) << "value of " << value.size() << " bytes";
    }
}

TEST_F(ArchiveFlagTest, AMissingFileCannotBeReadOrCleared) {
    const std::string missing = folder_ / "absent";
    bool set = false;
    EXPECT_FALSE(ReadArchiveFlag(missing, set));
    EXPECT_TRUE(set);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(ClearArchiveFlag(missing));
}

}  // namespace
