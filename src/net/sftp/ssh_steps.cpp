#include "net/sftp/ssh_steps.h"

#include <libssh/libssh.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "net/fault.h"
#include "net/sftp/ssh_errors.h"
#include "posix/stop_signal.h"

namespace {

// The longest single wait: a stop signal wakes a wait at once, and one that comes just before
// the wait begins is seen after this long at most.
constexpr int kWaitSliceMs = 200;

}  // namespace

SshSteps::SshSteps(ssh_session_struct* session, uint32_t limitMs)
    : session_(session), limitMs_(limitMs) {
    ssh_set_blocking(session_, 0);
}

SshSteps::~SshSteps() { ssh_set_blocking(session_, 1); }

std::optional<int> SshSteps::Run(const std::function<int()>& step, int again, const char* doing) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (StopSignal() != 0) {
            SetLayerError(net::ErrorKind::ConnectionLost,
                          std::string("Stopped by ") + StopSignalName() + " while " + doing);
            return std::nullopt;
        }
        const int answer = step();
        if (answer != again) return answer;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        int wait = kWaitSliceMs;
        if (limitMs_ != 0) {
            if (elapsed >= limitMs_) {
                SetLayerError(net::ErrorKind::TimedOut,
                              "Operation timed out: the server did not answer within " +
                                  std::to_string(limitMs_) + " ms while " + doing);
                return std::nullopt;
            }
            wait = static_cast<int>(std::min<int64_t>(wait, limitMs_ - elapsed));
        }
        WaitForSocket(wait);
    }
}

bool SshSteps::RunToOk(const std::function<int()>& step, const char* doing, net::ErrorKind kind,
                       std::string_view failure) {
    const std::optional<int> answer = Run(step, SSH_AGAIN, doing);
    if (!answer) return false;
    if (*answer == SSH_OK) return true;
    SetSshError(kind, failure, session_);
    return false;
}

// Until the socket has something for libssh (bytes to read, or room for the bytes it holds),
// a signal comes, or the time is up.
void SshSteps::WaitForSocket(int milliseconds) {
    const socket_t socket = ssh_get_fd(session_);
    if (socket == SSH_INVALID_SOCKET) {
        const timespec pause{0, static_cast<long>(milliseconds) * 1000000};
        nanosleep(&pause, nullptr);
        return;
    }
    pollfd waited{socket, POLLIN, 0};
    if ((ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) != 0) waited.events |= POLLOUT;
    poll(&waited, 1, milliseconds);
}
