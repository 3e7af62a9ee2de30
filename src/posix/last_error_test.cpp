#include "posix/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

TEST(LastError, ExplainsEachKindOfCode) {
    // code, detail, explanation
    const struct {
        uint32_t code;
        std::string detail;
        std::string text;
    } cases[] = {
        {ENOENT, "", std::string(std::strerror(ENOENT)) + "\n"},
        {EACCES, "", std::string(std::strerror(EACCES)) + "\n"},
        {12029, "", "Internet error 12029\n"},
        {12000, "", "Internet error 12000\n"},
        {11999, "", std::string(std::strerror(11999)) + "\n"},
        {12029, "Failed to connect to 127.0.0.1 port 9: Couldn't connect to server",
         "Failed to connect to 127.0.0.1 port 9: Couldn't connect to server\n"},
        {12003, "530 Login incorrect.\n", "530 Login incorrect.\n"},
        {EINVAL, "Not a regular file", "Not a regular file\n"},
        {12003, "550 a\n550 b\n", "550 a\n550 b\n"},
    };
    for (const auto& c : cases) {
        SetLastError(c.code, c.detail);
        EXPECT_EQ(GetLastError(), c.code) << "code " << c.code;
        EXPECT_EQ(LastErrorText(), c.text) << "code " << c.code << " detail '" << c.detail << "'";
    }
}

TEST(LastError, ANewErrorDropsTheOldDetail) {
    SetLastError(12029, "connection refused");
    SetLastError(ENOENT);
    EXPECT_EQ(LastErrorText(), std::string(std::strerror(ENOENT)) + "\n");
}

TEST(LastError, RecordsErrno) {
    SetLastError(12003, "stale reply");
    errno = ENOTDIR;
    SetLastErrorFromErrno();
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOTDIR));
    EXPECT_EQ(LastErrorText(), std::string(std::strerror(ENOTDIR)) + "\n");
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(ENOENT, "main thread");
    uint32_t seenByOther = 1;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(12029, "other thread");
    });
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(LastErrorText(), "main thread\n");
}

}  // namespace
