#include "net/ftp/ftp_connection.h"

#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "net/curl_errors.h"
#include "net/ftp/ftp_reply.h"
#include "net/tls/tls_close.h"
#include "net/tls/tls_hello_gate.h"
#include "net/tls/tls_resumption.h"
#include "net/tls/tls_trust.h"
#include "net/ftp/unsent_limit.h"
#include "net/url_parts.h"

namespace {

// libcurl 7.87 and 7.88 open an active-mode data connection without TLS even when TLS was
// agreed for it (curl issue 10666, mended in 8.0.0): measured here, the file's bytes cross in
// the clear. Active mode over TLS is refused with those versions.
constexpr unsigned kActiveTlsSince = 0x080000;

bool ActiveTlsIsSafe() {
    return curl_version_info(CURLVERSION_NOW)->version_num >= kActiveTlsSince;
}


bool IsTransferCommand(std::string_view command) {
    const std::string_view verb = command.substr(0, command.find(' '));
    for (const std::string_view transfer :
         {"STOR", "APPE", "STOU", "RETR", "LIST", "NLST", "MLSD"}) {
        if (verb == transfer) return true;
    }
    return false;
}

// libcurl's protocol trace: commands sent (CURLINFO_HEADER_OUT) and reply lines received
// (CURLINFO_HEADER_IN). lastReply is the latest reply: a line after a finished reply starts the
// next one, so the final reply of a store does not trail its "150" reply. A passive reply opens
// the data connection, whose TLS hello then waits for the transfer command.
int OnTrace(CURL* /*easy*/, curl_infotype type, char* data, size_t size, void* self) {
    auto* connection = static_cast<FtpConnection*>(self);
    std::string_view text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        connection->lastCommand.assign(text.substr(0, text.find_first_of("\r\n")));
        connection->lastReply.clear();
        connection->replyEnded = false;
        if (IsTransferCommand(connection->lastCommand)) connection->holdDataHello = false;
    } else if (type == CURLINFO_HEADER_IN) {
        connection->session.NoteActivity();
        AddFtpReplyLines(connection->lastReply, connection->replyEnded, text);
        if (connection->lastCommand == "PWD") connection->pwdReply = connection->lastReply;
        const int code = connection->replyEnded ? connection->LastReplyCode() : 0;
        if ((connection->lastCommand == "EPSV" && code == 229) ||
            (connection->lastCommand == "PASV" && code == 227)) {
            connection->holdDataHello = true;
        }
    }
    return 0;
}

// The SSL_CTX ex data slot that holds the FtpConnection a TLS context was made for.
int ConnectionSlot() {
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

// Before the first handshake message of each TLS connection of a request: it resumes a copy of
// its session, and a data connection made before the transfer command holds its hello back
// until that command is sent. Only the first handshake reads the connection, which the request
// that makes the TLS connection has alive.
void OnHandshakeStep(const SSL* constSsl, int where, int /*ret*/) {
    if ((where & SSL_CB_HANDSHAKE_START) == 0 || !SSL_in_before(constSsl)) return;
    // OpenSSL hands its info callback a const connection; this one is libcurl's, being set up.
    SSL* ssl = const_cast<SSL*>(constSsl);
    ResumeFromCopy(ssl);
    const auto* connection =
        static_cast<FtpConnection*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ConnectionSlot()));
    if (connection != nullptr && connection->holdDataHello) {
        HoldWritesWhile(ssl, &connection->holdDataHello);
    }
}

// libcurl's CURLOPT_SSL_CTX_FUNCTION: the TLS context of each connection libcurl makes.
CURLcode OnTlsContext(CURL* /*easy*/, void* context, void* self) {
    auto* tls = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(tls, ConnectionSlot(), self);
    SSL_CTX_set_info_callback(tls, &OnHandshakeStep);
    return CURLE_OK;
}

// Keeps the socket libcurl has just opened or accepted, and keeps its unsent bytes few (a data
// connection carries a store; a control connection sends only short commands).
int OnSocket(void* self, curl_socket_t socket, curlsocktype /*purpose*/) {
    static_cast<FtpConnection*>(self)->lastSocket = socket;
    LimitUnsentBytes(socket);
    return CURL_SOCKOPT_OK;
}

}  // namespace

FtpConnection::FtpConnection(Session& session, FtpServer server)
    : session(session),
      host(std::move(server.host)),
      port(server.port),
      user(std::move(server.user)),
      password(std::move(server.password)),
      passive(server.passive),
      security(server.security) {}

FtpConnection::~FtpConnection() { session.Release(this); }

std::string FtpConnection::RootUrl() const {
    return ServerUrl(security == FtpSecurity::Implicit ? "ftps" : "ftp", host, port) + "/";
}

int FtpConnection::LastReplyCode() const { return FtpReplyCode(lastReply); }

void FtpConnection::SetRequestFailure(CURLcode result) const {
    if (result == CURLE_OPERATION_TIMEDOUT && LastReplyCode() == 421) {
        SetFtpRefusal(lastReply, lastCommand);
    } else {
        SetCurlError(result, session.ErrorText());
    }
}

void SetFtpRefusal(std::string_view reply, std::string_view command) {
    const std::string_view verb = command.substr(0, command.find(' '));
    if (verb == "USER" || verb == "PASS" || verb == "ACCT") {
        SetLoginRefusal(reply);
    } else {
        SetServerRefusal(reply);
    }
}

CURL* FtpConnection::BeginRequest(const std::string& url, const void* owner) {
    CURL* easy = session.BeginTransfer(owner);
    lastCommand.clear();
    lastReply.clear();
    replyEnded = false;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR,
                     security == FtpSecurity::Implicit ? "ftps" : "ftp");
    // Through an HTTP proxy (ftp_proxy or all_proxy under /proxy) FTP goes in CONNECT tunnels,
    // the control connection and each passive data connection alike: a plain HTTP proxy would
    // turn FTP into GET requests, which cannot store anything.
    curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (security != FtpSecurity::None) {
        // TLS on the control connection and on every data connection, or no transfer at all;
        // libcurl then sends nothing past AUTH TLS in the clear.
        curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        RequireVerifiedTls(easy);
        holdDataHello = false;
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &OnTlsContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
        // Set on every request, since any of them may open the connection its sockets keep.
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CloseDrained);
    }
    lastSocket = CURL_SOCKET_BAD;
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &OnSocket);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    // Without a user libcurl logs in anonymously.
    if (!user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    }
    // "-": active mode (EPRT/PORT) on the control connection's own address; unset, passive.
    if (!passive) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &OnTrace);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    return easy;
}

std::unique_ptr<FtpConnection> ConnectFtp(Session& session, const FtpServer& server) {
    auto connection = std::make_unique<FtpConnection>(session, server);
    if (connection->security != FtpSecurity::None && !connection->passive && !ActiveTlsIsSafe()) {
        SetLayerError(net::ErrorKind::Security,
                      std::string("Active mode over TLS needs libcurl 8.0 or later: libcurl ") +
                          curl_version_info(CURLVERSION_NOW)->version +
                          " would send the file data unencrypted. Use passive mode.");
        return nullptr;
    }
    // A request without a body to the root logs in and asks PWD, and nothing else.
    CURL* easy = connection->BeginRequest(connection->RootUrl(), connection.get());
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (!session.Run()) return nullptr;
    const CURLcode result = session.Result();
    if (result == CURLE_USE_SSL_FAILED) {
        // libcurl asked with AUTH TLS, then AUTH SSL, and sends nothing else when both fail.
        std::string reply = connection->lastReply;
        if (reply.ends_with('\n')) reply.pop_back();
        SetLayerError(net::ErrorKind::Security,
                      "The server does not offer TLS (it answered \"" + reply +
                          "\"); the login was not sent");
        return nullptr;
    }
    if (result == CURLE_LOGIN_DENIED) {
        SetFtpRefusal(connection->lastReply, connection->lastCommand);
        return nullptr;
    }
    if (result != CURLE_OK) {
        connection->SetRequestFailure(result);
        return nullptr;
    }
    const char* entryPath = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_FTP_ENTRY_PATH, &entryPath) == CURLE_OK &&
        entryPath != nullptr) {
        connection->loginFolder = entryPath;
        connection->hasLoginFolder = true;
    }
    return connection;
}

bool FtpConnection::LoginFolder(std::string& folder) {
    if (!hasLoginFolder) {
        if (!pwdReply.empty()) {
            SetServerRefusal(pwdReply);
        } else {
            SetLayerError(net::ErrorKind::Refused, "The server did not answer PWD");
        }
        return false;
    }
    folder = loginFolder;
    return true;
}

bool CheckFtpPath(const char* path) {
    if (path == nullptr) {
        SetLayerError(net::ErrorKind::Internal, "The remote path is missing");
        return false;
    }
    // A NUL cannot be inside a C string; CR and LF would end the command and start another.
    for (const char* byte = path; *byte != '\0'; ++byte) {
        if (*byte == '\r' || *byte == '\n') {
            SetLayerError(net::ErrorKind::Internal, std::string("The remote path holds a ") +
                                      (*byte == '\r' ? "carriage return (CR, 0x0d)"
                                                     : "line feed (LF, 0x0a)") +
                                      ", which no FTP command can carry");
            return false;
        }
    }
    return true;
}
