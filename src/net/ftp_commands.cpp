// The folder and delete requests of an FTP connection: one command each on the kept control
// connection.
#include <string>

#include "net/curl_errors.h"
#include "net/ftp_connection.h"

namespace {

// Sends "verb path" on the control connection, as a request without a body to the server's root
// whose quote list holds only that command. The '*' before it lets a refusal neither fail the
// request nor drop the connection; the reply decides. The path goes as the bytes it holds.
bool RunCommand(FtpConnection* ftp, const char* verb, const char* path) {
    if (!CheckFtpPath(path)) return false;
    const std::string command = std::string(verb) + " " + path;
    curl_slist* quote = curl_slist_append(nullptr, ("*" + command).c_str());
    if (quote == nullptr) {
        SetCurlError(CURLE_OUT_OF_MEMORY, nullptr);
        return false;
    }
    std::string reply;
    CURL* easy = ftp->BeginRequest(ftp->RootUrl(), ftp);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_QUOTE, quote);
    const bool ran = ftp->session.Run();
    const bool replied = ftp->lastCommand == command;
    if (replied) reply = ftp->lastReply;
    const int code = replied ? ftp->LastReplyCode() : 0;
    curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(quote);
    if (!ran) return false;
    if (ftp->session.Result() != CURLE_OK) {
        SetCurlError(ftp->session.Result(), ftp->session.ErrorText());
        return false;
    }
    if (code >= 200 && code <= 299) return true;
    SetServerRefusal(reply);
    return false;
}

}  // namespace

bool FtpConnection::EnterFolder(const char* path) { return RunCommand(this, "CWD", path); }

bool FtpConnection::CreateFolder(const char* path) { return RunCommand(this, "MKD", path); }

bool FtpConnection::DeleteFile(const char* path) { return RunCommand(this, "DELE", path); }
