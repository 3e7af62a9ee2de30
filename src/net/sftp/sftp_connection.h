// SFTP connections: one SSH connection and its SFTP channel for the whole run, made anew when it
// breaks. Private to src/net; SftpDestination (net/sftp/sftp_destination.h) is what the rest of
// the program sees. Every call that fails returns false (or null) with its fault set
// (net/fault.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/destination.h"
#include "net/sftp/sftp_channel.h"
#include "net/destination.h"

struct ssh_session_struct;
struct ssh_channel_struct;
class SshSteps;

// What ConnectSftp needs beyond the host: the login, the known_hosts file (empty:
// ~/.ssh/known_hosts), and the time-outs in milliseconds (0: none).
struct SftpOptions {
    std::string user;  // empty: the local user name
    std::string password;
    std::string keyPath;
    std::string knownHostsPath;
    uint32_t connectMs = 0;
    uint32_t stallMs = 0;
};

struct SftpConnection {
    SftpConnection(std::string host, uint16_t port, SftpOptions options);
    ~SftpConnection();
    SftpConnection(const SftpConnection&) = delete;
    SftpConnection& operator=(const SftpConnection&) = delete;

    // Connects, checks the host key, logs in and starts SFTP; the fault set says why not.
    bool Open();
    // The session to work on: the open one, or, when it broke (a store gave it up, the server
    // went away), a new one made by Open, but never after a stop signal. A login refused now is
    // refused for good.
    bool EnsureSession();

    // SSH_FXP_REALPATH of "." the first time it is asked.
    bool LoginFolder(std::string& folder);
    // SSH_FXP_STAT: the path is a folder (SFTP has no working folder to enter).
    bool EnterFolder(const char* path);
    // SSH_FXP_MKDIR.
    bool CreateFolder(const char* path);
    // SSH_FXP_REMOVE.
    bool DeleteFile(const char* path);
    // SSH_FXP_STAT's size, of a regular file.
    bool FileSize(const char* path, uint64_t& size);
    bool FileStat(const char* path, RemoteFileStat& stat);
    // posix-rename@openssh.com where the server lists it (it replaces an existing to at once),
    // else SSH_FXP_RENAME, which OpenSSH's server refuses over an existing file.
    bool RenameFile(const char* from, const char* to);
    // Opens path for writing, created, and truncated when offset is 0 (net/sftp/sftp_file.cpp).
    // With time, the file's modification time is set with an SSH_FXP_FSETSTAT in the same send
    // as the close; time->refused tells, once the store is closed, whether the server would not.
    std::unique_ptr<StoreStream> OpenFile(const char* path, uint64_t offset, StoreTime* time);

    // Whether the server's SSH_FXP_VERSION named the extension with that version text.
    bool OffersExtension(std::string_view name, std::string_view version) const;

    const std::string host;
    const uint16_t port;
    const SftpOptions options;
    ssh_session_struct* ssh = nullptr;
    ssh_channel_struct* sshChannel = nullptr;  // the SSH channel SFTP runs on
    std::unique_ptr<SftpChannel> channel;      // every request after the start

  private:
    // Opens the channel, starts the "sftp" subsystem on it, sends SSH_FXP_INIT and reads the
    // server's SSH_FXP_VERSION, each a step of steps.
    bool StartSftp(SshSteps& steps);
    // Reads count bytes of the server's answer to SSH_FXP_INIT, as steps.
    bool ReadStart(SshSteps& steps, unsigned char* out, uint32_t count);
    void EndSession();
    bool StatusCall(SftpRequest& request);
    // SSH_FXP_STAT: the path's size and permissions (0 when the server gives none).
    bool Stat(const char* path, RemoteFileStat& stat, uint32_t& permissions);
    std::string loginFolder_;
    std::vector<std::pair<std::string, std::string>> extensions_;  // name, version text
};

// Connects, checks the host key against the known_hosts file (nothing is offered to a server
// whose key is not recorded there), logs in (net/sftp/ssh_login.h) and starts SFTP. Every failure
// gives null and its fault: Security for the host key, LoginRefused for the login, libssh's text
// for the rest.
std::unique_ptr<SftpConnection> ConnectSftp(const std::string& host, uint16_t port,
                                            const SftpOptions& options);
