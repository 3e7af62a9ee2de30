#include "posix/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Closes stdout, mends the streams, and tells by its exit code what it found (0: all well).
int CloseStdoutAndMend() {
    struct stat before;
    if (fstat(2, &before) != 0) return 10;
    close(1);
    KeepStandardStreamsOpen();
    struct stat out;
    struct stat null;
    if (fstat(1, &out) != 0 || stat("/dev/null", &null) != 0) return 11;
    if (out.st_rdev != null.st_rdev || (fcntl(1, F_GETFL) & O_ACCMODE) != O_WRONLY) return 12;
    struct stat after;
    if (fstat(2, &after) != 0 || after.st_ino != before.st_ino) return 13;
    // The next descriptor opened is none of the three.
    return open("/dev/null", O_RDONLY) > 2 ? 0 : 14;
}

TEST(KeepStandardStreamsOpen, PutsDevNullOnAClosedStreamAndLeavesOpenOnesAlone) {
    // In a child process, so the test binary's own streams stay as they are.
    EXPECT_EXIT(std::_Exit(CloseStdoutAndMend()), testing::ExitedWithCode(0), "");
}

}  // namespace
