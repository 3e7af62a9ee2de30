#include "posix/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "posix/last_error.h"

namespace {

constexpr char kChanged[] = "The file changed while it was being sent";

}  // namespace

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
    // Files the kernel makes up as they are read (under /proc, say) tell a size of 0 and still
    // hold data: sent by their size they would arrive empty.
    unsigned char probe;
    if (status.st_size == 0 && pread(fd, &probe, 1, 0) > 0) {
        close(fd);
        SetLastError(EINVAL,
                     "The file's size reads as 0, yet it holds data (a file the system "
                     "makes up as it is read, like those under /proc)");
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
    localFault_ = false;
    openModified_ = status.st_mtim;
    return true;
}

bool LocalFile::Size(uint64_t& size) const {
    struct stat status;
    if (fstat(fd_, &status) != 0) {
        SetLastErrorFromErrno();
        localFault_ = true;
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
        localFault_ = true;
        count = 0;
        return false;
    }
    count = static_cast<std::size_t>(got);
    // The file is sent as the size it had at open: a read that ends before it or goes past it
    // means the file is no longer what was announced.
    if ((count == 0 && bytesRead_ < openSize_) || count > openSize_ - bytesRead_) {
        SetLastError(EAGAIN, kChanged);
        count = 0;
        return false;
    }
    bytesRead_ += count;
    return true;
}

bool LocalFile::ReadAt(uint64_t offset, void* buffer, std::size_t capacity,
                       std::size_t& count) const {
    count = 0;
    const uint64_t wanted = offset < openSize_ ? std::min<uint64_t>(capacity, openSize_ - offset) : 0;
    while (count < wanted) {
        const ssize_t got = pread(fd_, static_cast<unsigned char*>(buffer) + count,
                                  static_cast<std::size_t>(wanted) - count,
                                  static_cast<off_t>(offset + count));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            SetLastErrorFromErrno();
            localFault_ = true;
            count = 0;
            return false;
        }
        if (got == 0) {
            SetLastError(EAGAIN, kChanged);
            count = 0;
            return false;
        }
        count += static_cast<std::size_t>(got);
    }
    return true;
}

bool LocalFile::Seek(uint64_t offset) {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        SetLastErrorFromErrno();
        localFault_ = true;
        return false;
    }
    bytesRead_ = offset;
    return true;
}

bool LocalFile::UnchangedSinceOpen() const {
    struct stat status;
    if (fstat(fd_, &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    const bool unchanged = bytesRead_ == openSize_ &&
                           static_cast<uint64_t>(status.st_size) == openSize_ &&
                           status.st_mtim.tv_sec == openModified_.tv_sec &&
                           status.st_mtim.tv_nsec == openModified_.tv_nsec;
    if (!unchanged) SetLastError(EAGAIN, kChanged);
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
