// What the network libraries of this process were built with, for --version.
#pragma once

#include <string>
#include <vector>

struct NetworkLibraryVersion {
    std::string summary;                 // "libcurl/7.88.1 OpenSSL/3.0.15 zlib/1.2.13 ..."
    std::string tlsLibrary;              // "OpenSSL/3.0.15"; empty without TLS
    std::vector<std::string> protocols;  // "ftp", "ftps", "http", "https", "sftp", ...
    std::vector<std::string> features;   // "HTTP2", "IPv6", "SSL", ...
    std::string sshLibrary;              // "libssh/0.10.6", which sftp:// runs on
};

// The versions of libcurl and libssh loaded at run time (not the headers built against).
NetworkLibraryVersion GetNetworkLibraryVersion();
