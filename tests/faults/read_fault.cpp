// Preloaded into the program by end-to-end tests (LD_PRELOAD) to make reads of chosen files
// fail, which a real file system does only on broken media.
//
//   SENDRIX_FAIL_READ        a text; reads of files whose path contains it fail with EIO
//   SENDRIX_FAIL_READ_AFTER  bytes of each such file delivered before the failure (default 0)
//
// Every other read goes to the C library's own read().
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);

// What was delivered so far from the file open on each descriptor, told apart by its inode.
struct Delivered {
    dev_t device = 0;
    ino_t inode = 0;
    unsigned long long bytes = 0;
};
std::array<Delivered, 1024> delivered;

bool IsChosen(int fd) {
    const char* marker = std::getenv("SENDRIX_FAIL_READ");
    if (marker == nullptr || *marker == '\0') return false;
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    if (length < 0) return false;
    path[length] = '\0';
    return std::strstr(path, marker) != nullptr;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static const auto real = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
    if (fd < 0 || static_cast<size_t>(fd) >= delivered.size() || !IsChosen(fd)) {
        return real(fd, buffer, count);
    }
    struct stat status;
    if (fstat(fd, &status) != 0) return real(fd, buffer, count);
    Delivered& entry = delivered[static_cast<size_t>(fd)];
    if (entry.device != status.st_dev || entry.inode != status.st_ino) {
        entry = Delivered{status.st_dev, status.st_ino, 0};
    }
    const char* after = std::getenv("SENDRIX_FAIL_READ_AFTER");
    const unsigned long long allowed = after != nullptr ? std::strtoull(after, nullptr, 10) : 0;
    if (entry.bytes >= allowed) {
        errno = EIO;
        return -1;
    }
    const size_t room = static_cast<size_t>(allowed - entry.bytes);
    const ssize_t got = real(fd, buffer, count < room ? count : room);
    if (got > 0) entry.bytes += static_cast<unsigned long long>(got);
    return got;
}
