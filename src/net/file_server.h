// What the Ftp* calls of net/internet.h do on a logged-in file server, one implementation per
// protocol (FTP, SFTP). Private to src/net: the calls check their arguments and dispatch here.
//
// Every operation is synchronous. A failure returns false (or null) with the last error set
// once: the server's refusal as ERROR_INTERNET_EXTENDED_ERROR with its reply or status text,
// anything else with its own code and explanation.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "net/internet_handle.h"
#include "net/remote_stat.h"

struct FileServerConnection : InternetHandle {
    FileServerConnection(HandleKind kind, std::string host, uint16_t port)
        : InternetHandle(kind), host(std::move(host)), port(port) {}

    // The folder the login starts in, as an absolute path.
    virtual bool LoginFolder(std::string& folder) = 0;

    // Whether path is a folder the server lets us into (FTP: CWD; SFTP: it is a folder).
    virtual bool EnterFolder(const char* path) = 0;

    // Creates the folder path (not entered).
    virtual bool CreateFolder(const char* path) = 0;

    // Removes the file path.
    virtual bool DeleteFile(const char* path) = 0;

    // The size in bytes of the file path (FTP: SIZE in binary mode; SFTP: a stat); a folder has
    // none. While a store of path is unfinished, the size of what it has stored.
    virtual bool FileSize(const char* path, uint64_t& size) = 0;

    // The size and the modification time of the file path (FTP: SIZE and MDTM; SFTP: a stat).
    // A part the server refuses to tell (a file that is not there, a command it lacks) stays
    // unknown; false only when the connection failed.
    virtual bool FileStat(const char* path, RemoteFileStat& stat) = 0;

    // Renames the file from to to (FTP: RNFR, then RNTO once RNFR is accepted; SFTP: rename).
    // Whether an existing to is replaced is the server's choice; a refusal leaves both as they
    // were.
    virtual bool RenameFile(const char* from, const char* to) = 0;

    // Gives up the store of path for good: what an unfinished store of it keeps under another
    // name (FTP's stand-in for a name libcurl cannot store to) is removed. The file under path,
    // if any, stays.
    virtual bool AbandonStore(const char* /*path*/) { return true; }

    // Whether a store can continue a file from an offset (FTP: FEAT lists REST STREAM).
    virtual bool CanContinueStore() = 0;

    // The server's SHA-256 of the file path in lower-case hex, where it offers one (FTP: FEAT
    // lists HASH with SHA-256); offered is false where it does not.
    virtual bool FileSha256(const char* path, bool& offered, std::string& digest) = 0;

    // Starts a binary store to path: from offset 0 it replaces what is there; from a larger
    // offset it keeps the file's first offset bytes and writes on from there. The bytes follow
    // through InternetWriteFile, and InternetCloseHandle ends the store and tells whether the
    // server kept it. With time, the stored file gets that modification time where the protocol
    // sets it with the store (SFTP); the others ignore it.
    virtual HINTERNET OpenFile(const char* path, uint64_t offset, StoreTime* time) = 0;

    // The server's host name and port, as the connection was asked for.
    const std::string host;
    const uint16_t port;
};

// An FTP or an SFTP connection stands for a file server.
template <>
inline bool IsHandleOf<FileServerConnection>(HandleKind kind) {
    return kind == HandleKind::FtpConnection || kind == HandleKind::SftpConnection;
}
