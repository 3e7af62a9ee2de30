// The start of an SSH connection, step by step: the connect and key exchange, each login
// request, the opening of the SFTP channel and its first exchange. Private to src/net.
//
// libssh's blocking calls wait out a stop signal, and some wait for ever whatever limit is set
// (opening a channel, a reply on it). So here libssh runs without blocking: each step is called
// again while it answers "again", waiting for the socket in between, so that every wait ends
// when the connect limit runs out or within a moment of SIGINT or SIGTERM.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "net/fault.h"

struct ssh_session_struct;

class SshSteps {
  public:
    // Puts session in non-blocking mode until the end of this object's life. limitMs: the
    // longest one step may take (0: none).
    SshSteps(ssh_session_struct* session, uint32_t limitMs);
    ~SshSteps();
    SshSteps(const SshSteps&) = delete;
    SshSteps& operator=(const SshSteps&) = delete;

    // Calls step until it answers something other than again (SSH_AGAIN, SSH_AUTH_AGAIN): that
    // answer. nullopt when the limit ran out (net::ErrorKind::TimedOut) or a stop signal came
    // (net::ErrorKind::ConnectionLost), with the fault naming doing ("connecting").
    std::optional<int> Run(const std::function<int()>& step, int again, const char* doing);

    // Run for a step that answers SSH_OK, SSH_AGAIN or SSH_ERROR: true for SSH_OK. Otherwise
    // false with its fault: Run's, or kind with failure and libssh's explanation.
    bool RunToOk(const std::function<int()>& step, const char* doing, net::ErrorKind kind,
                 std::string_view failure);

  private:
    void WaitForSocket(int milliseconds);

    ssh_session_struct* session_;
    uint32_t limitMs_;
};
