#include "transfer/http_upload.h"

#include <cstdint>
#include <string_view>

#include "codec/base64.h"
#include "console/size_format.h"
#include "net/http/dav_multistatus.h"
#include "posix/last_error.h"
#include "settings/settings.h"
#include "transfer/ftp_folder.h"
#include "transfer/kept_time.h"
#include "transfer/send_blocks.h"

namespace {

// Every request of a transfer is sent fresh past any cache, with no cookies, no automatic
// authentication and no user interface, on a kept-alive connection.
constexpr uint32_t kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                   INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES |
                                   INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_UI |
                                   INTERNET_FLAG_PRAGMA_NOCACHE;

constexpr std::size_t kTokenCapacity = 1024;

// "Authorization: Basic " + Base64 of "login:password"; false when the token would not fit.
bool BuildAuthorization(std::string& headers) {
    const std::string joined = settings.login + ":" + settings.password;
    char token[kTokenCapacity];
    std::size_t length = sizeof token;
    if (!EncodeBase64(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), token,
                      &length)) {
        return false;
    }
    headers = "Authorization: Basic ";
    headers.append(token, length);
    return true;
}

// The DELETE of /delete. A request that cannot be opened goes unnoticed, one that cannot be sent
// is reported; neither counts, and the server's answer is not examined.
void DeleteRemoteFile(HINTERNET connection, const std::string& remoteName, uint32_t flags,
                      const std::string& headers) {
    HINTERNET request = HttpOpenRequestA(connection, "DELETE", remoteName.c_str(), nullptr, nullptr,
                                         nullptr, flags, 0);
    if (request == nullptr) return;
    if (!HttpSendRequestA(request, headers.data(), static_cast<uint32_t>(headers.size()), nullptr,
                          0)) {
        settings.ReportError("Could not delete file on server");
    }
    InternetCloseHandle(request);
}

// The flags of every request of the run.
uint32_t RequestFlags() {
    return kRequestFlags | ((settings.options & OPT_SECURE) != 0 ? INTERNET_FLAG_SECURE : 0);
}

// The Authorization header of the run's login (empty without one); false when it cannot be made.
bool LoginHeader(std::string& headers) {
    headers.clear();
    if (settings.login.empty() || BuildAuthorization(headers)) return true;
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR, "Base64 encoding failed");
    return false;
}

// A request to remoteName with the login, extra header lines and a small body sent whole (none
// when empty); true on a 2xx status, else the refusal or the failure as the last error. With
// kept, a request that succeeded is handed over open, for its response.
bool SendRequest(HINTERNET connection, const char* verb, const std::string& remoteName,
                 const std::string& extraHeaders, std::string_view body = {},
                 HINTERNET* kept = nullptr) {
    std::string headers;
    if (!LoginHeader(headers)) return false;
    if (!extraHeaders.empty()) headers += (headers.empty() ? "" : "\r\n") + extraHeaders;
    HINTERNET request = HttpOpenRequestA(connection, verb, remoteName.c_str(), nullptr, nullptr,
                                         nullptr, RequestFlags(), 0);
    if (request == nullptr) return false;
    uint32_t status = 0;
    uint32_t length = sizeof status;
    bool succeeded = HttpSendRequestA(request, headers.data(),
                                      static_cast<uint32_t>(headers.size()), body.data(),
                                      static_cast<uint32_t>(body.size())) &&
                     HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                    &status, &length, nullptr);
    // HttpEndRequestA is what turns a status outside 2xx into the server's refusal.
    if (succeeded && (status < 200 || status > 299)) {
        succeeded = false;
        HttpEndRequestA(request, nullptr, 0, 0);
    }
    if (succeeded && kept != nullptr) {
        *kept = request;
    } else {
        InternetCloseHandle(request);
    }
    return succeeded;
}

// MKCOL of folder. Any answer of the server lets the store go on and decide: a collection that
// exists already answers 405, and a server without WebDAV (405, 501, or whatever a script at the
// URL says) took the files before /validate asked it anything, so it must still take them. Only
// a server that cannot be reached fails here.
bool MakeCollection(ServerLink& link, const std::string& folder) {
    if (SendRequest(link.connection, "MKCOL", folder + "/", "")) return true;
    INTERNET_RESPONSE_NUMBERS numbers;
    return InternetGetLastResponseNumbers(&numbers);
}

// The size of remoteName from a PROPFIND of that resource alone (Depth: 0) asking for
// getcontentlength; false with the refusal, or with why the answer does not tell, as the last
// error.
bool DavContentLength(HINTERNET connection, const std::string& remoteName, uint64_t& size) {
    HINTERNET request = nullptr;
    if (!SendRequest(connection, "PROPFIND", remoteName,
                     "Depth: 0\r\nContent-Type: application/xml; charset=utf-8",
                     kPropfindContentLength, &request)) {
        return false;
    }
    std::string answer;
    char piece[4096];
    uint32_t count = 0;
    bool read = true;
    while ((read = InternetReadFile(request, piece, sizeof piece, &count)) && count > 0) {
        answer.append(piece, count);
    }
    InternetCloseHandle(request);
    if (!read) return false;
    const auto length = MultistatusContentLength(answer);
    if (!length) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR,
                     "Neither the HEAD nor the PROPFIND answer gives a length");
        return false;
    }
    size = *length;
    return true;
}

// Prints the completion line with the server's status number.
void PrintCompletion(HINTERNET request, const std::string& displayName, uint64_t sent) {
    uint32_t status = 0;
    uint32_t length = sizeof status;
    HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                   nullptr);
    settings.PrintAtLevel("\r%s: %s uploaded [%u]          \n", DISPLAY_PROGRESS,
                          displayName.c_str(), FormatSize(sent).c_str(), status);
}

}  // namespace

bool HttpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                    const std::string& remoteName, uint64_t /*offset*/, TransferStats& stats) {
    const uint32_t flags = RequestFlags();

    std::string headers;
    if (!settings.login.empty() && !BuildAuthorization(headers)) {
        settings.ReportError("Base64 encoding failed");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }

    uint64_t size = 0;
    if (!file.Size(size)) {
        settings.ReportError("Source file failure");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }

    // The collections of the path, from the top down; the query is not part of the path.
    if ((settings.options & OPT_VALIDATE) != 0 &&
        !EnsureRemoteFolder(link, remoteName.substr(0, remoteName.find('?')),
                            {nullptr, MakeCollection})) {
        settings.ReportError("Unable to create target folder on server");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }
    // Under /atomic the old copy stays until the new one replaces it.
    if ((settings.options & (OPT_DELETE | OPT_ATOMIC)) == OPT_DELETE) {
        DeleteRemoteFile(link.connection, remoteName, flags, headers);
    }

    const char* verb = (settings.options & OPT_POST) != 0 ? "POST" : "PUT";
    HINTERNET request = HttpOpenRequestA(link.connection, verb, remoteName.c_str(), nullptr,
                                         nullptr, nullptr, flags, 0);
    if (request == nullptr) {
        settings.ReportError("HTTP initialization failed");
        stats.CountFailure(EXIT_INITIALIZATION);
        return false;
    }

    INTERNET_BUFFERSA buffers;
    buffers.lpcszHeader = headers.c_str();
    buffers.dwHeadersLength = static_cast<uint32_t>(headers.size());
    buffers.dwBufferTotal = size;
    if (!HttpSendRequestExA(request, &buffers, nullptr, HSR_INITIATE, 0)) {
        settings.ReportError("Upload failure");
        stats.CountFailure(EXIT_UPLOAD);
        InternetCloseHandle(request);
        return false;
    }

    // WebDAV's properties could hold a time, but no server is bound to give it to the file.
    if (OptionSet(OPT_KEEPTIME)) NoteTimeNotKept(TimeNotKept::Http);
    uint64_t sent = 0;
    bool succeeded = SendFileBlocks(request, file, displayName, size, link.rateLimit, sent);
    if (succeeded) {
        if (settings.ShowsFileLines()) PrintCompletion(request, displayName, sent);
        // The server's final status decides: a refusal or no answer at all fails the file, so
        // /move and /archive leave it alone.
        if (!HttpEndRequestA(request, nullptr, HSR_INITIATE, 0)) {
            settings.ReportError("Upload failure");
            succeeded = false;
        }
    } else {
        HttpEndRequestA(request, nullptr, HSR_INITIATE, 0);
    }
    InternetCloseHandle(request);

    if (!succeeded) stats.CountFailure(EXIT_UPLOAD);
    stats.totalBytes += sent;
    return succeeded;
}

bool HttpRemoteSize(ServerLink& link, const std::string& remoteName, uint64_t& size) {
    HINTERNET request = nullptr;
    if (!SendRequest(link.connection, "HEAD", remoteName, "", {}, &request)) return false;
    uint32_t length = sizeof size;
    const bool told = HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64,
                                     &size, &length, nullptr);
    InternetCloseHandle(request);
    // Apache leaves the Content-Length out of the HEAD of an empty file; WebDAV's PROPFIND tells.
    return told || DavContentLength(link.connection, remoteName, size);
}

bool HttpRemoteStat(ServerLink& link, const std::string& remoteName, RemoteFileStat& stat) {
    stat = RemoteFileStat{};
    HINTERNET request = nullptr;
    if (!SendRequest(link.connection, "HEAD", remoteName, "", {}, &request)) {
        return GetLastError() == ERROR_INTERNET_EXTENDED_ERROR;
    }
    uint64_t value = 0;
    uint32_t length = sizeof value;
    if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64, &value,
                       &length, nullptr)) {
        stat.size = value;
    }
    length = sizeof value;
    if (HttpQueryInfoA(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_NUMBER64, &value,
                       &length, nullptr)) {
        stat.modified = static_cast<int64_t>(value);
    }
    InternetCloseHandle(request);
    return true;
}

RenameOutcome HttpRename(ServerLink& link, const std::string& from, const std::string& to) {
    return SendRequest(link.connection, "MOVE", from, "Destination: " + to + "\r\nOverwrite: T")
               ? RenameOutcome::Renamed
               : RenameOutcome::Refused;
}

bool HttpRemove(ServerLink& link, const std::string& remoteName) {
    return SendRequest(link.connection, "DELETE", remoteName, "");
}
