// /verify: how the server's copy of a stored file compares with the local file.
#pragma once

#include <optional>
#include <string>

#include "net/destination.h"
#include "posix/local_file.h"
#include "transfer/failure.h"

enum class RemoteCopy {
    Whole,   // the server holds the file: same size, and same SHA-256 where it can tell one
    Short,   // the server holds fewer bytes, as when the data connection broke and the server
             // took that for the end: a store that broke off, which /retry tries again
    Failed,  // more bytes, another SHA-256, a server that cannot tell, or a local read that failed
};

struct RemoteCheck {
    RemoteCopy copy = RemoteCopy::Whole;
    // Anything but Whole: "Verification failed" explained by "The server holds N bytes of the M
    // sent", "The server's SHA-256 of the stored file is X, the local file's Y", or "The server
    // cannot tell the size (SHA-256) of the stored file: REPLY"; "Source file failure" when the
    // local file could not be read. A short copy's cause is a lost connection, so that it is
    // retried like the store that broke off.
    std::optional<Failure> failure;
};

// Compares the size of the server's copy under remoteName with file's: Whole, Short or Failed,
// explained as by CheckRemoteCopy under message.
RemoteCheck CheckRemoteSize(net::Destination& destination, const std::string& remoteName,
                            LocalFile& file, const char* message);

// Compares the server's copy under remoteName with file: first its size, then the digest the
// store computed while sending (S3's ETag), then, where the server offers SHA-256 (FTP's HASH),
// the digests, the local one read from the whole file again after the store.
RemoteCheck CheckRemoteCopy(net::Destination& destination, const std::string& remoteName,
                            LocalFile& file);
