// The folder, delete, size, rename and feature requests of an FTP connection: a few commands
// each on the kept control connection.
#include <initializer_list>
#include <optional>
#include <string>

#include "net/curl_errors.h"
#include "net/ftp/ftp_connection.h"
#include "net/ftp/ftp_reply.h"
#include "posix/last_error.h"

namespace {

// Sends commands on the control connection, as a request without a body to the server's root
// whose quote list holds them. The '*' before each lets a refusal neither fail the request nor
// drop the connection; the reply to the last command decides (its first digit must be
// replyClass), and lands in *reply. Paths go as the bytes they hold; the callers have checked
// them.
bool RunCommands(FtpConnection* ftp, std::initializer_list<std::string> commands,
                 std::string* reply = nullptr, int replyClass = 2) {
    curl_slist* quote = nullptr;
    for (const std::string& command : commands) {
        curl_slist* list = curl_slist_append(quote, ("*" + command).c_str());
        if (list == nullptr) {
            curl_slist_free_all(quote);
            SetCurlError(CURLE_OUT_OF_MEMORY, nullptr);
            return false;
        }
        quote = list;
    }
    CURL* easy = ftp->BeginRequest(ftp->RootUrl(), ftp);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_QUOTE, quote);
    const bool ran = ftp->session.Run();
    const bool replied = ftp->lastCommand == *(commands.end() - 1);
    const std::string lastReply = replied ? ftp->lastReply : std::string();
    const int code = replied ? ftp->LastReplyCode() : 0;
    curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(quote);
    if (!ran) return false;
    if (ftp->session.Result() != CURLE_OK) {
        ftp->SetRequestFailure(ftp->session.Result());
        return false;
    }
    if (code / 100 == replyClass) {
        if (reply != nullptr) *reply = lastReply;
        return true;
    }
    SetServerRefusal(lastReply);
    return false;
}

// "verb path", the path checked first.
bool RunCommand(FtpConnection* ftp, const char* verb, const char* path) {
    return CheckFtpPath(path) && RunCommands(ftp, {std::string(verb) + " " + path});
}

}  // namespace

bool FtpConnection::EnterFolder(const char* path) { return RunCommand(this, "CWD", path); }

bool FtpConnection::CreateFolder(const char* path) { return RunCommand(this, "MKD", path); }

bool FtpConnection::DeleteFile(const char* path) { return RunCommand(this, "DELE", path); }

bool FtpConnection::FileSize(const char* path, uint64_t& size) {
    // An unfinished store's bytes are in its stand-in, where a continued store writes.
    const auto pending = standIns.find(path);
    const std::string stored = pending != standIns.end() ? pending->second.Path() : path;
    std::string reply;
    if (!CheckFtpPath(path) || !RunCommands(this, {"TYPE I", "SIZE " + stored}, &reply)) {
        return false;
    }
    const std::optional<uint64_t> value = FtpSizeReply(reply);
    if (!value) {
        SetServerRefusal(reply);
        return false;
    }
    size = *value;
    return true;
}

bool FtpConnection::FileStat(const char* path, RemoteFileStat& stat) {
    stat = RemoteFileStat{};
    uint64_t size = 0;
    if (FileSize(path, size)) {
        stat.size = size;
    } else if (!LastFaultIsRefusal()) {
        return false;
    }
    std::string reply;
    if (RunCommands(this, {std::string("MDTM ") + path}, &reply)) {
        stat.modified = FtpTimeReply(reply);
        return true;
    }
    // A refusal (no such file, no MDTM) leaves the time unknown.
    return LastFaultIsRefusal();
}

bool FtpConnection::RenameFile(const char* from, const char* to) {
    // RNTO only once RNFR has its 350: sent after a refused RNFR, it would rename whatever an
    // earlier RNFR left pending, or be refused with a reply that hides the first one.
    return CheckFtpPath(from) && CheckFtpPath(to) &&
           RunCommands(this, {std::string("RNFR ") + from}, nullptr, 3) &&
           RunCommands(this, {std::string("RNTO ") + to});
}

bool FtpConnection::AbandonStore(const char* path) {
    const auto pending = standIns.find(path);
    if (pending == standIns.end()) return true;
    if (!RunCommand(this, "DELE", pending->second.Path().c_str())) return false;
    standIns.erase(pending);
    return true;
}

namespace {

// The connection's FEAT reply, asked the first time only.
const std::string* Features(FtpConnection* ftp) {
    if (!ftp->features) {
        std::string reply;
        if (!RunCommands(ftp, {"FEAT"}, &reply)) return nullptr;
        ftp->features = reply;
    }
    return &*ftp->features;
}

}  // namespace

bool FtpConnection::CanContinueStore() {
    const std::string* reply = Features(this);
    return reply != nullptr && FtpFeatureListed(*reply, "REST STREAM");
}

bool FtpConnection::SetFileModified(const char* path, int64_t modified, bool& offered) {
    if (!CheckFtpPath(path)) return false;
    const std::string* reply = Features(this);
    if (reply == nullptr) return false;
    offered = FtpFeatureListed(*reply, "MFMT");
    return !offered ||
           RunCommands(this, {"MFMT " + FtpTimeText(modified) + " " + std::string(path)});
}

bool FtpConnection::FileSha256(const char* path, bool& offered, std::string& digest) {
    if (!CheckFtpPath(path)) return false;
    const std::string* reply = Features(this);
    if (reply == nullptr) return false;
    const FtpSha256Offer offer = FtpHashOffer(*reply);
    offered = offer != FtpSha256Offer::None;
    if (!offered) return true;
    // The selection lasts as long as the control connection, which libcurl may have renewed
    // since the last file, so it is made before every HASH.
    if (offer == FtpSha256Offer::Offered && !RunCommands(this, {"OPTS HASH SHA-256"})) {
        return false;
    }
    std::string hashReply;
    if (!RunCommands(this, {std::string("HASH ") + path}, &hashReply)) return false;
    const std::optional<std::string> value = FtpSha256Reply(hashReply);
    if (!value) {
        SetServerRefusal(hashReply);
        return false;
    }
    digest = *value;
    return true;
}
