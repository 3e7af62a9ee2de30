#include "posix/archive_flag.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>

#include "posix/last_error.h"

namespace {

constexpr char kAttribute[] = "user.sendrix.archived";

// The recorded state of a file: "<modification time in nanoseconds> <size>".
bool CurrentState(const std::string& path, std::string& state) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    const int64_t nanoseconds =
        static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    state = std::to_string(nanoseconds) + " " + std::to_string(status.st_size);
    return true;
}

}  // namespace

bool ReadArchiveFlag(const std::string& path, bool& set) {
    set = true;
    std::string state;
    if (!CurrentState(path, state)) return false;
    char recorded[64];
    const ssize_t length = getxattr(path.c_str(), kAttribute, recorded, sizeof recorded);
    if (length >= 0) {
        set = state != std::string_view(recorded, static_cast<std::size_t>(length));
        return true;
    }
    // Missing, or longer than any state we write: the file was not cleared in its present form.
    if (errno == ENODATA || errno == ERANGE) return true;
    SetLastErrorFromErrno();
    return false;
}

bool ClearArchiveFlag(const std::string& path) {
    std::string state;
    if (!CurrentState(path, state)) return false;
    if (setxattr(path.c_str(), kAttribute, state.data(), state.size(), 0) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}
