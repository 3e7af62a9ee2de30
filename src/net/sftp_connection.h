// SFTP connections: one SSH connection and its SFTP channel for the whole run. Private to src/net;
// the calls on them are declared in net/internet.h.
#pragma once

#include <cstdint>
#include <string>

#include "net/file_server.h"

struct ssh_session_struct;
struct sftp_session_struct;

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

struct SftpConnection : FileServerConnection {
    static constexpr HandleKind kKind = HandleKind::SftpConnection;
    SftpConnection(ssh_session_struct* ssh, uint32_t stallMs);
    ~SftpConnection() override;

    // realpath(".") the first time it is asked.
    bool LoginFolder(std::string& folder) override;
    // The path is a folder (SFTP has no working folder to enter).
    bool EnterFolder(const char* path) override;
    bool CreateFolder(const char* path) override;
    bool DeleteFile(const char* path) override;
    bool FileSize(const char* path, uint64_t& size) override;
    // SFTP's rename, which OpenSSH's server refuses over an existing file.
    bool RenameFile(const char* from, const char* to) override;
    // Any write may go to any offset.
    bool CanContinueStore() override { return true; }
    // Opens path for writing, created, and truncated when offset is 0 (net/sftp_file.cpp).
    HINTERNET OpenFile(const char* path, uint64_t offset) override;

    ssh_session_struct* const ssh;
    sftp_session_struct* sftp = nullptr;
    const uint32_t stallMs;  // the longest wait for the server during a store; 0: no limit
    std::string loginFolder;
};

// Connects, checks the host key against the known_hosts file (nothing is offered to a server
// whose key is not recorded there), logs in (net/ssh_login.h) and starts SFTP. Every failure
// gives a null handle and the last error: ERROR_INTERNET_SECURITY_FAILURE for the host key,
// ERROR_INTERNET_LOGIN_FAILURE for the login, libssh's text for the rest.
HINTERNET ConnectSftp(const std::string& host, uint16_t port, const SftpOptions& options);
