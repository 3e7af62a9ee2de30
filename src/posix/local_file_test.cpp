#include "posix/local_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "posix/last_error.h"

namespace {

namespace fs = std::filesystem;

class LocalFileTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / "sendrix_local_file_test";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& content) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path folder_;
};

TEST_F(LocalFileTest, ReadsARegularFileToItsEnd) {
    std::string content(10000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    LocalFile file;
    ASSERT_TRUE(file.Open(Write("data.bin", content)));
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(size));
    EXPECT_EQ(size, content.size());

    std::string read;
    char block[4096];
    std::size_t count = 0;
    do {
        ASSERT_TRUE(file.Read(block, sizeof block, count));
        read.append(block, count);
    } while (count != 0);
    EXPECT_EQ(read, content);
}

// A retried store reads the file again from its start, or from where the remote copy ends; the
// file still counts as read whole, so a resent file is not taken as changed.
TEST_F(LocalFileTest, SeekRereadsFromAnOffsetAndStillCountsTheFileWhole) {
    const std::string content = "0123456789";
    LocalFile file;
    ASSERT_TRUE(file.Open(Write("seek.bin", content)));
    char block[16];
    std::size_t count = 0;
    ASSERT_TRUE(file.Read(block, sizeof block, count));
    // offset, the bytes read from there
    const struct {
        uint64_t offset;
        std::string rest;
    } cases[] = {{0, content}, {4, "456789"}, {10, ""}, {9, "9"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(file.Seek(c.offset)) << c.offset;
        std::string read;
        do {
            ASSERT_TRUE(file.Read(block, sizeof block, count)) << c.offset;
            read.append(block, count);
        } while (count != 0);
        EXPECT_EQ(read, c.rest) << c.offset;
        EXPECT_TRUE(file.UnchangedSinceOpen()) << c.offset;
    }
    EXPECT_FALSE(file.HadLocalFault());
    file.Close();
    EXPECT_FALSE(file.Seek(0));
    EXPECT_TRUE(file.HadLocalFault());
}

// S3 hashes a part in one pass and sends it from the file in another: the second reads at the
// part's offset, leaves the sequential reading where it was, and fails once the file shrank.
TEST_F(LocalFileTest, ReadAtReadsAnywhereUpToTheSizeAtOpenAndSeesAShrunkFile) {
    const std::string content = "0123456789";
    const std::string path = Write("at.bin", content);
    LocalFile file;
    ASSERT_TRUE(file.Open(path));
    char block[16];
    std::size_t count = 0;
    ASSERT_TRUE(file.Read(block, 3, count));
    // offset, capacity, the bytes read
    const struct {
        uint64_t offset;
        std::size_t capacity;
        std::string read;
    } cases[] = {{0, 10, content}, {4, 3, "456"}, {7, 16, "789"}, {9, 1, "9"}, {10, 4, ""},
                 {12, 4, ""}};
    for (const auto& c : cases) {
        ASSERT_TRUE(file.ReadAt(c.offset, block, c.capacity, count)) << c.offset;
        EXPECT_EQ(std::string(block, count), c.read) << c.offset;
    }
    ASSERT_TRUE(file.Read(block, sizeof block, count));
    EXPECT_EQ(std::string(block, count), "3456789");

    ASSERT_EQ(truncate(path.c_str(), 6), 0);
    EXPECT_TRUE(file.ReadAt(2, block, 4, count));
    EXPECT_EQ(std::string(block, count), "2345");
    EXPECT_FALSE(file.ReadAt(4, block, 4, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(EAGAIN));
    EXPECT_FALSE(file.HadLocalFault());
}

TEST_F(LocalFileTest, OpenDoesNotLeaveTheFileNonBlockingOrInheritable) {
    LocalFile file;
    ASSERT_TRUE(file.Open(Write("a.txt", "x")));
    // The class keeps its descriptor private; find it through /proc by the file it names.
    bool found = false;
    for (const auto& link : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(link.path(), error) != folder_ / "a.txt") continue;
        const int fd = std::stoi(link.path().filename());
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        found = true;
    }
    EXPECT_TRUE(found);
    file.Close();
}

TEST_F(LocalFileTest, ReportsSizesBeyond32Bits) {
    const std::string path = Write("sparse.bin", "");
    const uint64_t fiveGiB = 5ull << 30;
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(fiveGiB)), 0);
    LocalFile file;
    ASSERT_TRUE(file.Open(path));
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(size));
    EXPECT_EQ(size, fiveGiB);
}

TEST_F(LocalFileTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
    const std::string fifo = folder_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder_ / "sub");

    // path, errno, explanation
    const struct {
        std::string path;
        uint32_t code;
        const char* text;
    } cases[] = {
        {fifo, EINVAL, "Not a regular file\n"},
        {folder_ / "sub", EINVAL, "Not a regular file\n"},
        {"/dev/null", EINVAL, "Not a regular file\n"},
        {"/proc/self/status", EINVAL,
         "The file's size reads as 0, yet it holds data (a file the system makes up as it is "
         "read, like those under /proc)\n"},
        {folder_ / "absent", ENOENT, "No such file or directory\n"},
        {std::string(5000, 'a'), ENAMETOOLONG, "File name too long\n"},
    };
    for (const auto& c : cases) {
        LocalFile file;
        SetLastError(0);
        EXPECT_FALSE(file.Open(c.path)) << c.path.substr(0, 80);
        EXPECT_EQ(GetLastError(), c.code) << c.path.substr(0, 80);
        EXPECT_EQ(LastErrorText(), c.text) << c.path.substr(0, 80);
    }
}

TEST_F(LocalFileTest, AReadThatEndsBeforeOrGoesPastTheSizeAtOpenFails) {
    const std::string content(6000, 'x');
    // change made after open, bytes read before the failing read
    const struct {
        const char* change;
        std::size_t readBefore;
    } cases[] = {
        {"grow", 4096},
        {"shrink", 100},
    };
    for (const auto& c : cases) {
        const std::string path = Write("changing.bin", content);
        LocalFile file;
        ASSERT_TRUE(file.Open(path));
        if (std::string(c.change) == "grow") {
            std::ofstream(path, std::ios::app) << "tail";
        } else {
            ASSERT_EQ(truncate(path.c_str(), 100), 0);
        }
        char block[4096];
        std::size_t count = 0;
        std::size_t total = 0;
        bool failed = false;
        while (!failed) {
            failed = !file.Read(block, sizeof block, count);
            if (!failed && count == 0) break;
            total += count;
        }
        EXPECT_TRUE(failed) << c.change;
        EXPECT_EQ(total, c.readBefore) << c.change;
        EXPECT_EQ(LastErrorText(), "The file changed while it was being sent\n") << c.change;
    }
}

TEST_F(LocalFileTest, DeletesAClosedFileAndReportsAMissingOne) {
    const std::string path = Write("gone.txt", "x");
    EXPECT_TRUE(DeleteLocalFile(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(DeleteLocalFile(path));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOENT));
}

}  // namespace
