// The HTTP transfer: one open file as the body of a PUT (or POST with /post) request.
#pragma once

#include "transfer/file_transfer.h"

// With /delete, first a DELETE of the same object. With a login, an "Authorization: Basic"
// header on every request. Prints a progress line per 4096-byte block and the completion line
// with the server's status number. A status outside 2xx fails the file ("Upload failure").
bool HttpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                    const std::string& remoteName, TransferStats& stats);

// The HTTP protocol as the walk uses it.
inline constexpr FileTransfer kHttpTransfer{HttpUploadFile, true, ReplyFamily::Http, nullptr};
