// SFTP as a Destination: one SSH connection and its SFTP channel, made anew when it breaks. The
// folder, size and rename requests are FileServerDestination's: SSH_FXP_STAT (a folder is
// entered when it is one), MKDIR, REMOVE, STAT, and posix-rename@openssh.com where the server
// lists it, else RENAME; REALPATH of "." is the login folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/destination.h"
#include "net/sftp/sftp_connection.h"

class SftpDestination final : public FileServerDestination<SftpConnection> {
  public:
    SftpDestination(std::string host, uint16_t port, SftpOptions options);
    ~SftpDestination() override;

    // Connects, checks the host key against known_hosts, logs in and starts SFTP.
    net::Result<void> Connect() override;
    // SFTP has no standard way to ask for a file's hash.
    net::Result<std::optional<std::string>> Sha256(std::string_view remoteName) override;
    // Any write may go to any offset.
    bool CanResume() override { return true; }
    // SSH_FXP_OPEN (truncating from offset 0), pipelined writes, SSH_FXP_CLOSE; with
    // options.modified an SSH_FXP_FSETSTAT of the time goes in the same send as the close.
    net::Result<net::StoreReceipt, net::StoreFault> Store(std::string_view remoteName,
                                                          const net::StoreOptions& options,
                                                          net::StoreSource& source) override;

  private:
    const std::string host_;
    const uint16_t port_;
    const SftpOptions options_;
};
