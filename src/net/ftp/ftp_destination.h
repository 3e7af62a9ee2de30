// FTP and FTPS as a Destination: one logged-in control connection kept in the destination's own
// libcurl session for the whole run (libcurl logs in again by itself when it finds it closed).
// The folder, size and rename requests are FileServerDestination's: CWD, MKD, DELE, TYPE I and
// SIZE (with MDTM for Stat), RNFR and RNTO; PWD's answer at login is the login folder.
#pragma once

#include <memory>

#include "net/destination.h"
#include "net/ftp/ftp_connection.h"
#include "net/session.h"

class FtpDestination final : public FileServerDestination<FtpConnection> {
  public:
    FtpDestination(std::unique_ptr<Session> session, FtpServer server);
    ~FtpDestination() override;

    // Logs in; active mode over TLS is refused where libcurl would send the data in the clear.
    net::Result<void> Connect() override;
    net::Result<bool> SetModified(std::string_view remoteName, int64_t modified) override;  // MFMT
    // DELE of an unfinished store's stand-in.
    net::Result<void> AbandonStore(std::string_view remoteName) override;
    net::Result<std::optional<std::string>> Sha256(std::string_view remoteName) override;
    bool CanResume() override;  // FEAT lists REST STREAM (FEAT asked once per connection)
    // TYPE I and STOR of the absolute path (REST offset first when it continues a file).
    net::Result<net::StoreReceipt, net::StoreFault> Store(std::string_view remoteName,
                                                          const net::StoreOptions& options,
                                                          net::StoreSource& source) override;

  private:
    std::unique_ptr<Session> session_;
    const FtpServer server_;
};
