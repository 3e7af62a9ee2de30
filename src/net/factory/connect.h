// The one place that chooses the protocol: a Destination for the URL's scheme, made from the
// protocol folders (net/http, net/ftp, net/sftp). Nothing is sent until Connect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/destination.h"
#include "net/url_parts.h"

namespace net {

// What the URL and the switches say about the connection.
struct ConnectOptions {
    Scheme scheme = Scheme::Unknown;
    bool tls = false;  // ftp://: TLS asked for with AUTH TLS
    std::string host;
    uint16_t port = 0;
    std::string user;  // FTP: empty is anonymous; SFTP: empty is the local user; HTTP: no login
    std::string password;
    bool passive = false;   // FTP: passive mode
    bool useProxy = false;  // the proxy variables of the environment apply
    // The connect time-out and the "no byte moved for that long" limit; 0: none.
    uint32_t timeoutMs = 0;
    std::string keyPath;         // SFTP: the /key file (empty: the usual ones)
    std::string knownHostsPath;  // SFTP: empty: ~/.ssh/known_hosts
    std::string agent;           // the User-Agent text (HTTP) and the client's name
};

// The destination for options.scheme, not yet connected. Fails (Internal) when the libraries
// cannot make their handles, or for a scheme no protocol serves.
Result<std::unique_ptr<Destination>> MakeDestination(const ConnectOptions& options);

}  // namespace net
