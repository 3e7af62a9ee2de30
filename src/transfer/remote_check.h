// /verify: how the server's copy of a stored file compares with the local file.
#pragma once

#include <string>

#include "posix/local_file.h"
#include "transfer/file_transfer.h"
#include "transfer/server_link.h"

enum class RemoteCopy {
    Whole,   // the server holds the file: same size, and same SHA-256 where it can tell one
    Short,   // the server holds fewer bytes, as when the data connection broke and the server
             // took that for the end: a store that broke off, which /retry tries again
    Failed,  // more bytes, another SHA-256, a server that cannot tell, or a local read that failed
};

// Compares the size of the server's copy under remoteName with file's: Whole, Short or Failed,
// the reason set as by CheckRemoteCopy. localFault is set when the local size could not be had.
RemoteCopy CheckRemoteSize(ServerLink& link, const FileTransfer& transfer,
                           const std::string& remoteName, LocalFile& file, bool& localFault);

// Compares the server's copy under remoteName with file: first its size, then the digest the
// transfer computed while sending where it has one (S3's ETag), then, where the transfer has a
// hash and the server offers SHA-256 (FTP's HASH), the digests, the local one read from the
// whole file again after the store. Anything but Whole sets the reason as the last
// error: "The server holds N bytes of the M sent", "The server's SHA-256 of the stored file is
// X, the local file's Y", "The stored object's ETag is X, the MD5 of the bytes sent Y", or
// "The server cannot tell the size (SHA-256) of the stored file:
// REPLY". localFault is set when the local file could not be read (then Failed).
RemoteCopy CheckRemoteCopy(ServerLink& link, const FileTransfer& transfer,
                           const std::string& remoteName, LocalFile& file, bool& localFault);
