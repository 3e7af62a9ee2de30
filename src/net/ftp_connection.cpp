#include "net/ftp_connection.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "net/curl_errors.h"
#include "net/ftp_reply.h"
#include "net/url_parts.h"

namespace {

// libcurl's protocol trace: commands sent (CURLINFO_HEADER_OUT) and reply lines received
// (CURLINFO_HEADER_IN). lastReply is the latest reply: a line after a finished reply starts the
// next one, so the final reply of a store does not trail its "150" reply.
int OnTrace(CURL* /*easy*/, curl_infotype type, char* data, size_t size, void* self) {
    auto* connection = static_cast<FtpConnection*>(self);
    std::string_view text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        connection->lastCommand.assign(text.substr(0, text.find_first_of("\r\n")));
        connection->lastReply.clear();
        connection->replyEnded = false;
    } else if (type == CURLINFO_HEADER_IN) {
        connection->session.NoteActivity();
        AddFtpReplyLines(connection->lastReply, connection->replyEnded, text);
        if (connection->lastCommand == "PWD") connection->pwdReply = connection->lastReply;
    }
    return 0;
}

}  // namespace

FtpConnection::FtpConnection(Session& session, std::string host, uint16_t port, std::string user,
                             std::string password, bool passive)
    : FileServerConnection(kKind),
      session(session),
      host(std::move(host)),
      port(port),
      user(std::move(user)),
      password(std::move(password)),
      passive(passive) {}

FtpConnection::~FtpConnection() { session.Release(this); }

std::string FtpConnection::RootUrl() const { return ServerUrl("ftp", host, port) + "/"; }

int FtpConnection::LastReplyCode() const { return FtpReplyCode(lastReply); }

CURL* FtpConnection::BeginRequest(const std::string& url, const void* owner) {
    CURL* easy = session.BeginTransfer(owner);
    lastCommand.clear();
    lastReply.clear();
    replyEnded = false;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    // Through an HTTP proxy (ftp_proxy or all_proxy under /proxy) FTP goes in CONNECT tunnels,
    // the control connection and each passive data connection alike: a plain HTTP proxy would
    // turn FTP into GET requests, which cannot store anything.
    curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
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

HINTERNET ConnectFtp(Session& session, const std::string& host, uint16_t port,
                     const std::string& user, const std::string& password, uint32_t flags) {
    auto connection = std::make_unique<FtpConnection>(session, host, port, user, password,
                                                      (flags & INTERNET_FLAG_PASSIVE) != 0);
    // A request without a body to the root logs in and asks PWD, and nothing else.
    CURL* easy = connection->BeginRequest(connection->RootUrl(), connection.get());
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (!session.Run()) return nullptr;
    const CURLcode result = session.Result();
    if (result == CURLE_LOGIN_DENIED) {
        SetServerRefusal(connection->lastReply);
        return nullptr;
    }
    if (result != CURLE_OK) {
        SetCurlError(result, session.ErrorText());
        return nullptr;
    }
    const char* entryPath = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_FTP_ENTRY_PATH, &entryPath) == CURLE_OK &&
        entryPath != nullptr) {
        connection->loginFolder = entryPath;
        connection->hasLoginFolder = true;
    }
    return connection.release();
}

bool FtpConnection::LoginFolder(std::string& folder) {
    if (!hasLoginFolder) {
        if (!pwdReply.empty()) {
            SetServerRefusal(pwdReply);
        } else {
            SetLayerError(ERROR_INTERNET_EXTENDED_ERROR, "The server did not answer PWD");
        }
        return false;
    }
    folder = loginFolder;
    return true;
}

bool CheckFtpPath(const char* path) {
    if (path == nullptr) {
        SetLayerError(EINVAL, "The remote path is missing");
        return false;
    }
    // A NUL cannot be inside a C string; CR and LF would end the command and start another.
    for (const char* byte = path; *byte != '\0'; ++byte) {
        if (*byte == '\r' || *byte == '\n') {
            SetLayerError(EINVAL, std::string("The remote path holds a ") +
                                      (*byte == '\r' ? "carriage return (CR, 0x0d)"
                                                     : "line feed (LF, 0x0a)") +
                                      ", which no FTP command can carry");
            return false;
        }
    }
    return true;
}
