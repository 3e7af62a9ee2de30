#include "net/sftp/ssh_session_end.h"

#include <libssh/libssh.h>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kSendLimit{500};

// libssh 0.10 writes a packet at once only when its last poll found the socket writable, and
// every write clears that; otherwise the packet waits in its buffer for the next poll. Nothing
// polls between the last packet of a session and ssh_disconnect's, so without these polls the
// disconnect message is dropped with the buffer (OpenSSH's sshd then logs "Connection closed",
// ProFTPD "Broken pipe"). Polls without waiting, then while something waits (up to the limit),
// then once more to find the socket writable after the last write.
void SendHeldPackets(ssh_session session) {
    ssh_event event = ssh_event_new();
    if (event == nullptr) return;
    if (ssh_event_add_session(event, session) == SSH_OK) {
        const auto deadline = std::chrono::steady_clock::now() + kSendLimit;
        ssh_event_dopoll(event, 0);
        while ((ssh_get_poll_flags(session) & SSH_WRITE_PENDING) != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 ||
                ssh_event_dopoll(event, static_cast<int>(left.count())) == SSH_ERROR) {
                break;
            }
        }
        ssh_event_dopoll(event, 0);
        ssh_event_remove_session(event, session);
    }
    ssh_event_free(event);
}

}  // namespace

void EndSshSession(ssh_session_struct* session) {
    if (session == nullptr) return;
    if (ssh_is_connected(session) != 0) SendHeldPackets(session);
    ssh_disconnect(session);
    ssh_free(session);
}
