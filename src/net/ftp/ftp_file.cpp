// FTP stores: Open starts one, Write feeds it, Close ends it with the server's final reply.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/curl_errors.h"
#include "net/ftp/ftp_connection.h"
#include "net/destination.h"
#include "net/tls/tls_close.h"
#include "net/url_parts.h"
#include "posix/random_token.h"

namespace {

// libcurl refuses a control byte in the path of the URL it stores to, although the control
// connection carries any byte but CR, LF and NUL.
bool HoldsControlByte(std::string_view path) {
    return std::any_of(path.begin(), path.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Frees a command list handed to libcurl.
struct CommandList {
    curl_slist* head = nullptr;
    ~CommandList() { curl_slist_free_all(head); }
    bool Add(const std::string& command) {
        curl_slist* list = curl_slist_append(head, command.c_str());
        if (list != nullptr) head = list;
        return list != nullptr;
    }
};

class FtpFile : public StoreStream {
  public:
    explicit FtpFile(FtpConnection& connection)
        : connection_(connection), body_(connection.session) {}
    ~FtpFile() override {
        Session& session = connection_.session;
        if (session.IsCurrent(this)) {
            curl_easy_setopt(session.Easy(), CURLOPT_QUOTE, nullptr);
            curl_easy_setopt(session.Easy(), CURLOPT_POSTQUOTE, nullptr);
            curl_easy_setopt(session.Easy(), CURLOPT_PREQUOTE, nullptr);
        }
        session.Release(this);
    }

    bool Open(const char* path, uint64_t offset);
    bool Write(const void* data, std::size_t length, std::size_t& taken) override;
    bool Close() override;

  private:
    void Record();
    bool Fail() const;

    FtpConnection& connection_;
    PushedBody body_;
    // For a name holding control bytes: enter its folder first, rename the stand-in after.
    CommandList before_;
    CommandList after_;
    std::string standInFor_;  // the path stored under a stand-in; empty for none
    CommandList restart_;     // "REST offset" for a store that continues a file

    // How the store ended, kept because the session's easy handle moves on.
    bool finished_ = false;
    CURLcode result_ = CURLE_OK;
    std::string errorText_;
    std::string reply_;
    int replyCode_ = 0;
    std::string command_;  // the command reply_ answered
};

bool FtpFile::Open(const char* path, uint64_t offset) {
    Session& session = connection_.session;
    // The whole path percent-encoded ("/" as %2F) and no CWD: libcurl decodes it back to the
    // very bytes and sends "STOR /the/path" from wherever the working directory is. A path with
    // control bytes is stored as a stand-in in its folder, entered first, and renamed after.
    std::string target = path;
    if (HoldsControlByte(target)) {
        const FtpStandIn standIn = connection_.StandInFor(target);
        if (!before_.Add("CWD " + standIn.folder) || !after_.Add("RNFR " + standIn.name) ||
            !after_.Add("RNTO " + standIn.realName)) {
            SetCurlError(CURLE_OUT_OF_MEMORY, nullptr);
            return false;
        }
        standInFor_ = path;
        target = standIn.name;
    }
    CURL* easy = connection_.BeginRequest(connection_.RootUrl() + EscapeUrlSegment(target), this);
    if (before_.head != nullptr) {
        curl_easy_setopt(easy, CURLOPT_QUOTE, before_.head);
        curl_easy_setopt(easy, CURLOPT_POSTQUOTE, after_.head);
    }
    // Without a '*', a refused REST fails the store rather than writing from the start.
    if (offset > 0) {
        if (!restart_.Add("REST " + std::to_string(offset))) {
            SetCurlError(CURLE_OUT_OF_MEMORY, nullptr);
            return false;
        }
        curl_easy_setopt(easy, CURLOPT_PREQUOTE, restart_.head);
    }
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    body_.Attach(std::nullopt);
    if (!session.Start()) return false;
    // libcurl asks for the first bytes once the server has accepted the STOR and the data
    // connection is up.
    session.Drive([this] { return body_.Asked(); });
    if (session.Done()) {
        Record();
        return Fail();
    }
    session.ForgetErrorText();
    return true;
}

void FtpFile::Record() {
    Session& session = connection_.session;
    finished_ = true;
    if (!session.IsCurrent(this)) {
        result_ = CURLE_FAILED_INIT;
        errorText_ = "The store is not running: given up for a later request";
        return;
    }
    result_ = session.Result();
    errorText_ = session.ErrorText();
    reply_ = connection_.lastReply;
    replyCode_ = connection_.LastReplyCode();
    command_ = connection_.lastCommand;
    session.Release(this);
}

// Explains how the store ended: the server's reply when it said no, else libcurl's text.
bool FtpFile::Fail() const {
    if (replyCode_ >= 400) {
        SetFtpRefusal(reply_, command_);
    } else if (result_ != CURLE_OK) {
        SetCurlError(result_, errorText_.c_str());
    } else {
        SetLayerError(net::ErrorKind::ConnectionLost, "The store ended before its data");
    }
    return false;
}

bool FtpFile::Write(const void* data, std::size_t length, std::size_t& taken) {
    taken = 0;
    if (finished_) return Fail();
    const bool whole = connection_.session.IsCurrent(this) && body_.Write(data, length, taken);
    if (!whole) {
        Record();
        return Fail();
    }
    return true;
}

bool FtpFile::Close() {
    if (!finished_) {
        Session& session = connection_.session;
        if (session.IsCurrent(this) && !session.Done()) {
            const OrderlyClose orderly(connection_.lastSocket);
            body_.Complete();
        }
        Record();
    }
    if (result_ == CURLE_OK && replyCode_ < 400) {
        // The stand-in has been renamed to its path.
        if (!standInFor_.empty()) connection_.standIns.erase(standInFor_);
        return true;
    }
    return Fail();
}

}  // namespace

FtpStandIn FtpConnection::StandInFor(const std::string& path) {
    const auto pending = standIns.find(path);
    if (pending != standIns.end()) return pending->second;
    const std::size_t slash = path.rfind('/');
    FtpStandIn standIn;
    standIn.folder =
        slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    standIn.realName = path.substr(slash == std::string::npos ? 0 : slash + 1);
    standIn.name = ".sendrix-" + RandomToken() + ".part";
    standIns.emplace(path, standIn);
    return standIn;
}

std::unique_ptr<StoreStream> FtpConnection::OpenFile(const char* path, uint64_t offset) {
    if (!CheckFtpPath(path)) return nullptr;
    auto file = std::make_unique<FtpFile>(*this);
    if (!file->Open(path, offset)) return nullptr;
    return file;
}
