// The HTTP transfer: one open file as the body of a PUT (or POST with /post) request.
#pragma once

#include "transfer/file_transfer.h"

// With /validate, first makes sure every WebDAV collection of the path exists (MKCOL from the top
// down, with the folder memory of EnsureFtpFolder; a 405 for one that exists is no failure).
// With /delete (not under /atomic), a DELETE of the same object. offset is always 0: an
// HTTP upload starts again from the beginning. With a login, an "Authorization: Basic"
// header on every request. Prints a progress line per 4096-byte block and the completion line
// with the server's status number. A status outside 2xx fails the file ("Upload failure").
bool HttpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                    const std::string& remoteName, uint64_t offset, TransferStats& stats);

// The remote operations over WebDAV: HEAD for the Content-Length, and a PROPFIND of
// getcontentlength when the HEAD has none; MOVE with the absolute URI of the new name as
// Destination and "Overwrite: T" (a refused MOVE leaves both as they were); DELETE. Each sends
// the login and needs a 2xx. A HEAD's Content-Length and Last-Modified for the stat, where a
// refusal (404) tells neither.
bool HttpRemoteSize(ServerLink& link, const std::string& remoteName, uint64_t& size);
bool HttpRemoteStat(ServerLink& link, const std::string& remoteName, RemoteFileStat& stat);
RenameOutcome HttpRename(ServerLink& link, const std::string& from, const std::string& to);
bool HttpRemove(ServerLink& link, const std::string& remoteName);

// The HTTP protocol as the walk uses it. A store never continues part way, and /verify compares
// sizes only.
inline constexpr FileTransfer kHttpTransfer{
    HttpUploadFile,
    true,
    ReplyFamily::Http,
    nullptr,
    {HttpRemoteSize, HttpRename, HttpRemove, nullptr, nullptr, nullptr, HttpRemoteStat}};
