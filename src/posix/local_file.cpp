#include "posix/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/last_error.h"

LocalFile::~LocalFile() { Close(); }

bool LocalFile::Open(const std::string& path) {
    Close();
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the type check below
    // then refuses it, and the flag is cleared again for the regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        SetLastErrorFromErrno();
        close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        SetLastError(EINVAL, "Not a regular file");
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        SetLastErrorFromErrno();
        close(fd);
        return false;
    }
    fd_ = fd;
    openSize_ = static_cast<uint64_t>(status.st_size);
    bytesRead_ = 0;
    openModified_ = status.st_mtim;
    return true;
}

bool LocalFile::Size(uint64_t& size) const {
    struct stat status;
    if (fstat(fd_, &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool LocalFile::Read(void* buffer, std::size_t capacity, std::size_t& count) {
    ssize_t got;
    do {
        got = read(fd_, buffer, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        SetLastErrorFromErrno();
        count = 0;
        return false;
    }
    count = static_cast<std::size_t>(got);
    bytesRead_ += count;
    return true;
}

bool LocalFile::UnchangedSinceOpen() const {
    struct stat status;
    if (fstat(fd_, &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    const bool unchanged = bytesRead_ == openSize_ && static_cast<uint64_t>(status.st_size) == openSize_ &&
                           status.st_mtim.tv_sec == openModified_.tv_sec &&
                           status.st_mtim.tv_nsec == openModified_.tv_nsec;
    if (!unchanged) SetLastError(EAGAIN, "The file changed while it was being sent");
    return unchanged;
}

void LocalFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool DeleteLocalFile(const std::string& path) {
    if (unlink(path.c_str()) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}
