#include "posix/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/last_error.h"

namespace {

// A secrets file is small; anything larger is not one.
constexpr off_t kSizeLimit = 1 << 20;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

PrivateFileRead ReadPrivateFile(const std::string& path, std::string& text,
                                PrivateFileFacts& facts) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        if (errno == ENOENT) return PrivateFileRead::Missing;
        SetLastErrorFromErrno();
        return PrivateFileRead::Failed;
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        SetLastErrorFromErrno();
        return PrivateFileRead::Failed;
    }
    facts.mode = status.st_mode & 07777;
    facts.owner = status.st_uid;
    if (!S_ISREG(status.st_mode) || status.st_size > kSizeLimit) {
        SetLastError(S_ISREG(status.st_mode) ? EFBIG : EINVAL);
        return PrivateFileRead::Failed;
    }
    if (status.st_uid != geteuid()) return PrivateFileRead::Foreign;
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return PrivateFileRead::Loose;
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            SetLastErrorFromErrno();
            return PrivateFileRead::Failed;
        }
        if (got == 0) return PrivateFileRead::Read;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}
