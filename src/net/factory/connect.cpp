#include "net/factory/connect.h"

#include "net/ftp/ftp_destination.h"
#include "net/http/webdav_destination.h"
#include "net/fault.h"
#include "net/session.h"
#include "net/sftp/sftp_destination.h"

namespace net {

namespace {

// The libcurl session of an HTTP or FTP destination, with the run's time-outs.
std::unique_ptr<Session> CurlSession(const ConnectOptions& options) {
    std::unique_ptr<Session> session = OpenSession(options.agent, !options.useProxy);
    if (session != nullptr && options.timeoutMs != 0) session->SetTimeouts(options.timeoutMs);
    return session;
}

FtpSecurity SecurityOf(const ConnectOptions& options) {
    if (options.scheme == Scheme::Ftps) return FtpSecurity::Implicit;
    return options.tls ? FtpSecurity::Explicit : FtpSecurity::None;
}

}  // namespace

Result<std::unique_ptr<Destination>> MakeDestination(const ConnectOptions& options) {
    switch (options.scheme) {
        case Scheme::Http:
        case Scheme::Https: {
            std::unique_ptr<Session> session = CurlSession(options);
            if (session == nullptr) return TakeFault();
            const char* scheme = options.scheme == Scheme::Https ? "https" : "http";
            return std::unique_ptr<Destination>(std::make_unique<WebDavDestination>(
                std::move(session), ServerUrl(scheme, options.host, options.port), options.user,
                options.password));
        }
        case Scheme::Ftp:
        case Scheme::Ftps: {
            std::unique_ptr<Session> session = CurlSession(options);
            if (session == nullptr) return TakeFault();
            FtpServer server{options.host, options.port,    options.user,
                             options.password, options.passive, SecurityOf(options)};
            return std::unique_ptr<Destination>(
                std::make_unique<FtpDestination>(std::move(session), std::move(server)));
        }
        case Scheme::Sftp: {
            SftpOptions sftp;
            sftp.user = options.user;
            sftp.password = options.password;
            sftp.keyPath = options.keyPath;
            sftp.knownHostsPath = options.knownHostsPath;
            sftp.connectMs = options.timeoutMs;
            sftp.stallMs = options.timeoutMs;
            return std::unique_ptr<Destination>(
                std::make_unique<SftpDestination>(options.host, options.port, std::move(sftp)));
        }
        case Scheme::Unknown:
            break;
    }
    return Fault::Of(ErrorKind::Internal, "No protocol serves this scheme");
}

}  // namespace net
