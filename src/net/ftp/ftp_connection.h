// FTP connections: the login and the commands on the kept control connection. Private to
// src/net; FtpDestination (net/ftp/ftp_destination.h) is what the rest of the program sees.
// Every call that fails returns false (or null) with its fault set (net/fault.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/destination.h"
#include "net/session.h"
#include "net/destination.h"

// Whether and how an FTP connection speaks TLS.
enum class FtpSecurity {
    None,      // plain FTP
    Explicit,  // ftp://, then AUTH TLS, PBSZ 0 and PROT P before the login
    Implicit,  // ftps://: TLS from the first byte
};

// Where a store of a path that libcurl will not STOR (one holding a control byte) puts its bytes
// until they are renamed to the path: a file of plain name in the path's folder.
struct FtpStandIn {
    std::string folder;    // the path's folder, entered before the STOR
    std::string name;      // the stand-in's name in that folder
    std::string realName;  // the path's last element, which the stand-in is renamed to
    // The stand-in's absolute path.
    std::string Path() const { return (folder == "/" ? folder : folder + "/") + name; }
};

// A logged-in FTP server on session. The control connection stays in the session's connection
// cache, so every later FTP request of the run reuses it without logging in again.
// The server and login an FTP connection is made with.
struct FtpServer {
    std::string host;
    uint16_t port = 0;
    std::string user;  // empty: anonymous
    std::string password;
    bool passive = false;
    FtpSecurity security = FtpSecurity::None;
};

struct FtpConnection {
    FtpConnection(Session& session, FtpServer server);
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // The PWD answer at login; fails with the server's reply when it refused PWD.
    bool LoginFolder(std::string& folder);
    // CWD, MKD and DELE, one command each on the kept control connection
    // (net/ftp_commands.cpp).
    bool EnterFolder(const char* path);
    bool CreateFolder(const char* path);
    bool DeleteFile(const char* path);
    // TYPE I and SIZE (of the stand-in while a store of path is unfinished); RNFR and RNTO;
    // DELE of an unfinished store's stand-in; FEAT, asked once per connection object; OPTS HASH
    // and HASH (net/ftp_commands.cpp).
    bool FileSize(const char* path, uint64_t& size);
    bool FileStat(const char* path, RemoteFileStat& stat);
    // MFMT of path where FEAT lists it (offered false, and nothing sent, where not).
    bool SetFileModified(const char* path, int64_t modified, bool& offered);
    bool RenameFile(const char* from, const char* to);
    bool AbandonStore(const char* path);
    bool CanContinueStore();
    bool FileSha256(const char* path, bool& offered, std::string& digest);
    // TYPE I and STOR of the absolute path, active or passive as the connection was opened
    // (net/ftp_file.cpp). Returns once the server has accepted the STOR and the data connection
    // is up. A path holding control bytes (libcurl will not STOR one) is stored as a stand-in in
    // its folder (StandInFor), entered first, and renamed once stored; the working folder stays
    // there. An offset is sent as REST before the STOR; a refused REST fails the store.
    std::unique_ptr<StoreStream> OpenFile(const char* path, uint64_t offset);

    // The stand-in of path: the one an unfinished store of path left, so that every attempt
    // writes to the one file and a continued store goes on where its first bytes are, or else a
    // new one, ".sendrix-TOKEN.part" (posix/random_token.h), kept in standIns until the store
    // has renamed it to path.
    FtpStandIn StandInFor(const std::string& path);
    std::map<std::string, FtpStandIn> standIns;

    // Resets the session's easy handle for a request of owner (this connection or a file on
    // it) to url on this server: login, transfer mode, TLS, reply capture.
    CURL* BeginRequest(const std::string& url, const void* owner);

    // The reply code of lastReply (its last line's three digits), 0 when there is none.
    int LastReplyCode() const;

    // Explains a request of this connection that failed with result: libcurl ends a request as
    // timed out when the server answers 421 (and closes the connection), so a 421 is the
    // server's refusal (SetFtpRefusal); any other failure keeps libcurl's text.
    void SetRequestFailure(CURLcode result) const;

    // The server's root URL, "ftp://host:port/" ("ftps://" for implicit TLS).
    std::string RootUrl() const;

    Session& session;
    const std::string host;
    const uint16_t port;
    const std::string user;
    const std::string password;
    const bool passive;
    const FtpSecurity security;

    std::string loginFolder;  // the PWD answer at login
    bool hasLoginFolder = false;

    // The last command sent, and the server's latest reply since (a multi-line reply whole),
    // its lines each ending in "\n".
    std::string lastCommand;
    std::string lastReply;
    bool replyEnded = false;  // lastReply's last line ended the reply
    // The reply to PWD, kept for when the server refused it.
    std::string pwdReply;
    // The reply to FEAT, once asked.
    std::optional<std::string> features;

    // TLS only: the socket libcurl opened last for this connection (during a store, its data
    // connection), and whether a data connection's TLS hello waits: from the passive reply that
    // opens it until the transfer command is sent (net/tls/tls_hello_gate.h).
    curl_socket_t lastSocket = CURL_SOCKET_BAD;
    bool holdDataHello = false;
};

// The server's refusal in reply, its answer to command (as sent, "USER tester"): a refused login
// (SetLoginRefusal) when command is USER, PASS or ACCT, else SetServerRefusal.
void SetFtpRefusal(std::string_view reply, std::string_view command);

// Refuses (EINVAL, nothing sent) a remote path holding CR or LF, which would end the FTP command
// it is sent in and start another; the explanation names the byte. Every other byte may go.
bool CheckFtpPath(const char* path);

// Connects to the server and logs in (an empty user is anonymous), over TLS as server.security
// asks. A refused login fails with the server's reply, a server without TLS with a Security
// fault before the login is sent, any other failure with libcurl's text.
std::unique_ptr<FtpConnection> ConnectFtp(Session& session, const FtpServer& server);
