// SFTP as a Destination: one SSH connection and its SFTP channel, made anew when it breaks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/destination.h"
#include "net/sftp/sftp_connection.h"

class SftpDestination final : public net::Destination {
  public:
    SftpDestination(std::string host, uint16_t port, SftpOptions options);
    ~SftpDestination() override;

    // Connects, checks the host key against known_hosts, logs in and starts SFTP.
    net::Result<void> Connect() override;
    net::Result<std::string> LoginFolder() override;                    // REALPATH of "."
    net::Result<void> Remove(std::string_view remoteName) override;     // SSH_FXP_REMOVE
    net::Result<uint64_t> Size(std::string_view remoteName) override;   // SSH_FXP_STAT
    net::Result<RemoteFileStat> Stat(std::string_view remoteName) override;  // SSH_FXP_STAT
    net::Result<void> Rename(std::string_view from, std::string_view to) override;
    // SFTP has no standard way to ask for a file's hash.
    net::Result<std::optional<std::string>> Sha256(std::string_view remoteName) override;
    // Any write may go to any offset.
    bool CanResume() override { return true; }
    // SSH_FXP_OPEN (truncating from offset 0), pipelined writes, SSH_FXP_CLOSE; with
    // options.modified an SSH_FXP_FSETSTAT of the time goes in the same send as the close.
    net::Result<net::StoreReceipt, net::StoreFault> Store(std::string_view remoteName,
                                                          const net::StoreOptions& options,
                                                          net::StoreSource& source) override;

  protected:
    // SSH_FXP_STAT: the path is a folder (SFTP has no working folder to enter).
    net::Result<bool> EnterFolder(const std::string& folder) override;
    net::Result<void> MakeFolder(const std::string& folder) override;  // SSH_FXP_MKDIR

  private:
    const std::string host_;
    const uint16_t port_;
    const SftpOptions options_;
    std::unique_ptr<SftpConnection> connection_;
};
