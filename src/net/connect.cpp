// InternetConnectA: the service chooses the protocol unit that connects.
#include <string>

#include "net/ftp/ftp_connection.h"
#include "net/http/http_request.h"
#include "net/layer_errors.h"
#include "net/session.h"
#include "net/sftp/sftp_connection.h"

HINTERNET InternetConnectA(HINTERNET session, const char* serverName, uint16_t port,
                           const char* userName, const char* password, uint32_t service,
                           uint32_t flags, uintptr_t /*context*/) {
    Session* owner = HandleAs<Session>(session);
    if (owner == nullptr) return nullptr;
    const std::string host = serverName != nullptr ? serverName : "";
    const std::string user = userName != nullptr ? userName : "";
    switch (service) {
        case INTERNET_SERVICE_HTTP:
            return ConnectHttp(*owner, host, port);
        case INTERNET_SERVICE_FTP:
            return ConnectFtp(*owner, host, port, user, password != nullptr ? password : "", flags);
        case INTERNET_SERVICE_SFTP: {
            SftpOptions options;
            options.user = user;
            options.password = password != nullptr ? password : "";
            options.keyPath = owner->sshKeyPath;
            options.knownHostsPath = owner->knownHostsPath;
            options.connectMs = owner->ConnectTimeout();
            options.stallMs = owner->StallTimeout();
            return ConnectSftp(host, port, options);
        }
        default:
            SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "Unknown service");
            return nullptr;
    }
}
