#include "net/http/http_request.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "net/curl_errors.h"
#include "net/http/http_head.h"
#include "net/pushed_body.h"
#include "net/tls/tls_trust.h"
#include "net/url_parts.h"
#include "posix/stop_signal.h"

namespace {

struct HttpConnection : InternetHandle {
    static constexpr HandleKind kKind = HandleKind::HttpConnection;
    HttpConnection(Session& session, std::string host, uint16_t port)
        : InternetHandle(kKind), session(session), host(std::move(host)), port(port) {}

    Session& session;
    const std::string host;
    const uint16_t port;
};

// How much of a response body is kept for InternetReadFile: enough for a WebDAV answer about one
// resource; the rest is read and dropped.
constexpr std::size_t kKeptBodyLimit = 64 * 1024;

// How a finished transfer ended, kept on the request because the session's easy handle moves
// on to the next transfer.
struct Outcome {
    CURLcode result = CURLE_OK;
    std::string errorText;
    long status = 0;
    int64_t retryAfterSeconds = -1;  // the response's Retry-After; -1 when it had none
    int64_t contentLength = -1;      // the response's Content-Length; -1 when it had none
    int64_t modified = -1;           // the response's Last-Modified, in epoch seconds; -1: none
};

class HttpRequest : public InternetHandle {
  public:
    static constexpr HandleKind kKind = HandleKind::HttpRequest;

    HttpRequest(Session& session, std::string origin, std::string url, std::string verb,
                uint32_t flags)
        : InternetHandle(kKind),
          session_(session),
          origin_(std::move(origin)),
          url_(std::move(url)),
          verb_(std::move(verb)),
          flags_(flags),
          body_(session) {}

    ~HttpRequest() override {
        session_.Release(this);
        curl_slist_free_all(headers_);
    }

    bool Send(std::string_view extraHeaders, std::string_view body);
    bool Start(std::string_view extraHeaders, uint64_t total);
    bool Write(const void* data, uint32_t length, uint32_t* written) override;
    bool QueryStatus(uint32_t* status);
    // The response's Content-Length or Last-Modified (epoch seconds).
    bool QueryNumber(uint32_t header, uint64_t* value);
    bool End();
    bool Read(void* buffer, uint32_t length, uint32_t* read);

  private:
    bool Prepare(std::string_view extraHeaders);
    bool AddHeader(const char* line);
    void Finish();
    void Record();
    bool FailEnded();
    bool FailWithoutResponse();

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);

    Session& session_;
    const std::string origin_;  // "scheme://host:port"
    const std::string url_;
    const std::string verb_;
    const uint32_t flags_;
    curl_slist* headers_ = nullptr;
    std::string statusLine_;  // the last "HTTP/..." line received, ending in "\n"
    std::string requestBody_;    // the body of a request sent whole (HttpSendRequestA)
    std::string responseBody_;   // the first kKeptBodyLimit bytes of the response body
    std::size_t bodyReadAt_ = 0;  // how much of it InternetReadFile has handed out

    // The streamed body of a started request.
    bool started_ = false;
    uint64_t total_ = 0;
    PushedBody body_;

    bool finished_ = false;
    Outcome outcome_;
};

bool HttpRequest::AddHeader(const char* line) {
    curl_slist* list = curl_slist_append(headers_, line);
    if (list == nullptr) {
        SetCurlError(CURLE_OUT_OF_MEMORY, nullptr);
        return false;
    }
    headers_ = list;
    return true;
}

// The options every request has: HTTP/1.1, no Expect: 100-continue, no form Content-Type for
// POST, the no-cache pair when asked, the caller's header lines, and TLS verified against the
// system's trust store or the one SSL_CERT_FILE / SSL_CERT_DIR name. libcurl's defaults already
// follow no redirects, keep no cookies and negotiate no authentication.
bool HttpRequest::Prepare(std::string_view extraHeaders) {
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    statusLine_.clear();
    responseBody_.clear();
    bodyReadAt_ = 0;
    finished_ = false;
    outcome_ = Outcome{};

    if (!AddHeader("Expect:")) return false;
    if (verb_ == "POST" && !AddHeader("Content-Type:")) return false;
    if ((flags_ & (INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE)) != 0 &&
        (!AddHeader("Pragma: no-cache") || !AddHeader("Cache-Control: no-cache"))) {
        return false;
    }
    for (const std::string& line : SplitHeaderLines(extraHeaders)) {
        if (!AddHeader(WithAbsoluteDestination(line, origin_).c_str())) return false;
    }

    CURL* easy = session_.BeginTransfer(this);
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // libcurl reads Last-Modified into CURLINFO_FILETIME; nothing more is asked of the server.
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    RequireVerifiedTls(easy);
    return true;
}

size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* self) {
    const std::size_t length = size * count;
    if (auto line = StatusLineOf(std::string_view(data, length))) {
        static_cast<HttpRequest*>(self)->statusLine_ = std::move(*line);
    }
    return length;
}

// The response body is read to its end, so the connection stays reusable; its start is kept.
size_t HttpRequest::OnBody(char* data, size_t size, size_t count, void* self) {
    const std::size_t length = size * count;
    std::string& kept = static_cast<HttpRequest*>(self)->responseBody_;
    kept.append(data, std::min(length, kKeptBodyLimit - kept.size()));
    return length;
}

bool HttpRequest::Send(std::string_view extraHeaders, std::string_view body) {
    if (!Prepare(extraHeaders)) return false;
    CURL* easy = session_.Easy();
    // A HEAD response announces a body that never comes: libcurl must not wait for it.
    if (verb_ == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    }
    if (!body.empty()) {
        requestBody_.assign(body);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody_.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(requestBody_.size()));
    }
    if (!session_.Run(/*stoppable=*/false)) return false;
    Finish();
    if (outcome_.result != CURLE_OK && outcome_.status == 0) {
        SetCurlError(outcome_.result, outcome_.errorText.c_str());
        return false;
    }
    return true;
}

bool HttpRequest::Start(std::string_view extraHeaders, uint64_t total) {
    if (!Prepare(extraHeaders)) return false;
    CURL* easy = session_.Easy();
    const auto size = static_cast<curl_off_t>(total);
    if (verb_ == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
    } else {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, size);
        if (verb_ != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    }
    body_.Attach(total);
    total_ = total;
    if (!session_.Start()) return false;
    started_ = true;
    // Connected and the head on its way once libcurl asks for body bytes; a body of 0 bytes
    // is never asked for, and that request runs to its end here.
    session_.Drive([this] { return body_.Asked(); });
    if (session_.Done()) {
        Finish();
        if (outcome_.result != CURLE_OK) {
            SetCurlError(outcome_.result, outcome_.errorText.c_str());
            return false;
        }
    }
    return true;
}

// Completes the transfer: the rest of the body, then the response.
void HttpRequest::Finish() {
    if (finished_) return;
    if (!session_.IsCurrent(this)) {
        finished_ = true;
        outcome_.result = CURLE_FAILED_INIT;
        outcome_.errorText = "The request is not running: never sent, or given up for a later one";
        return;
    }
    if (started_ && !session_.Done()) body_.Complete();
    Record();
}

// Keeps how the transfer ended and takes it out of the multi.
void HttpRequest::Record() {
    finished_ = true;
    outcome_.result = session_.Result();
    outcome_.errorText = session_.ErrorText();
    curl_easy_getinfo(session_.Easy(), CURLINFO_RESPONSE_CODE, &outcome_.status);
    // libcurl reads both forms, seconds and an HTTP date, as seconds from now; 0 when absent.
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(session_.Easy(), CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK &&
        retryAfter > 0) {
        outcome_.retryAfterSeconds = retryAfter;
    }
    curl_off_t contentLength = -1;
    if (curl_easy_getinfo(session_.Easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength) ==
        CURLE_OK) {
        outcome_.contentLength = contentLength;
    }
    curl_off_t modified = -1;
    if (curl_easy_getinfo(session_.Easy(), CURLINFO_FILETIME_T, &modified) == CURLE_OK) {
        outcome_.modified = modified;
    }
    session_.Release(this);
    // A body cut short by its reader is told as such, unless a stop signal ended the request.
    if (outcome_.result == CURLE_ABORTED_BY_CALLBACK && body_.Accepted() < total_ &&
        StopSignal() == 0) {
        outcome_.errorText = "The request body ended after " + std::to_string(body_.Accepted()) +
                             " of the " + std::to_string(total_) + " bytes announced";
    }
}

// A write to a transfer that has ended: libcurl's failure, or the server's early answer.
bool HttpRequest::FailEnded() {
    if (outcome_.result != CURLE_OK) {
        SetCurlError(outcome_.result, outcome_.errorText.c_str());
    } else {
        SetServerRefusal(statusLine_, outcome_.retryAfterSeconds);
    }
    return false;
}

bool HttpRequest::Write(const void* data, uint32_t length, uint32_t* written) {
    if (written != nullptr) *written = 0;
    if (!started_) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "The request has not been started");
        return false;
    }
    if (finished_) return FailEnded();
    if (length > total_ - body_.Accepted()) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR,
                      "Writing " + std::to_string(length) + " more bytes would pass the " +
                          std::to_string(total_) + " bytes announced");
        return false;
    }
    std::size_t taken = 0;
    const bool whole = body_.Write(data, length, taken);
    if (written != nullptr) *written = static_cast<uint32_t>(taken);
    if (!whole) {
        Record();
        return FailEnded();
    }
    return true;
}

// A finished transfer that got no response: libcurl's failure, or none at all.
bool HttpRequest::FailWithoutResponse() {
    if (outcome_.result != CURLE_OK) {
        SetCurlError(outcome_.result, outcome_.errorText.c_str());
    } else {
        SetLayerError(ERROR_INTERNET_CONNECTION_ABORTED, "No response arrived");
    }
    return false;
}

bool HttpRequest::QueryStatus(uint32_t* status) {
    Finish();
    if (outcome_.status == 0) return FailWithoutResponse();
    *status = static_cast<uint32_t>(outcome_.status);
    return true;
}

bool HttpRequest::QueryNumber(uint32_t header, uint64_t* value) {
    Finish();
    const bool length = header == HTTP_QUERY_CONTENT_LENGTH;
    const int64_t told = length ? outcome_.contentLength : outcome_.modified;
    if (told < 0) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, length ? "The response has no Content-Length"
                                                            : "The response has no Last-Modified");
        return false;
    }
    *value = static_cast<uint64_t>(told);
    return true;
}

bool HttpRequest::Read(void* buffer, uint32_t length, uint32_t* read) {
    Finish();
    if (outcome_.status == 0) return FailWithoutResponse();
    const std::size_t count = std::min<std::size_t>(length, responseBody_.size() - bodyReadAt_);
    std::memcpy(buffer, responseBody_.data() + bodyReadAt_, count);
    bodyReadAt_ += count;
    *read = static_cast<uint32_t>(count);
    return true;
}

bool HttpRequest::End() {
    if (!started_ && !finished_) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "The request has not been started");
        return false;
    }
    Finish();
    if (outcome_.result != CURLE_OK) {
        SetCurlError(outcome_.result, outcome_.errorText.c_str());
        return false;
    }
    if (outcome_.status < 200 || outcome_.status > 299) {
        SetServerRefusal(statusLine_, outcome_.retryAfterSeconds);
        return false;
    }
    return true;
}

}  // namespace

HINTERNET ConnectHttp(Session& session, const std::string& host, uint16_t port) {
    return new HttpConnection(session, host, port);
}

HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* objectName,
                           const char* /*version*/, const char* /*referrer*/,
                           const char** /*acceptTypes*/, uint32_t flags, uintptr_t /*context*/) {
    auto* server = HandleAs<HttpConnection>(connection);
    if (server == nullptr) return nullptr;
    if (verb == nullptr || *verb == '\0') {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "A request needs a verb");
        return nullptr;
    }
    const std::string_view object = objectName != nullptr ? objectName : "";
    std::string origin = ServerUrl((flags & INTERNET_FLAG_SECURE) != 0 ? "https" : "http",
                                   server->host, server->port);
    std::string url = origin;
    if (!object.starts_with('/')) url += '/';
    url += object;
    return new HttpRequest(server->session, std::move(origin), std::move(url), verb, flags);
}

bool HttpSendRequestA(HINTERNET request, const char* headers, uint32_t headersLength,
                      const void* optional, uint32_t optionalLength) {
    auto* http = HandleAs<HttpRequest>(request);
    if (http == nullptr) return false;
    return http->Send(headers != nullptr ? std::string_view(headers, headersLength) : "",
                      optional != nullptr
                          ? std::string_view(static_cast<const char*>(optional), optionalLength)
                          : "");
}

bool InternetReadFile(HINTERNET file, void* buffer, uint32_t length, uint32_t* read) {
    auto* http = HandleAs<HttpRequest>(file);
    if (http == nullptr) return false;
    if (buffer == nullptr || read == nullptr) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "A read needs a buffer and a count");
        return false;
    }
    *read = 0;
    return http->Read(buffer, length, read);
}

bool HttpSendRequestExA(HINTERNET request, const INTERNET_BUFFERSA* buffersIn,
                        INTERNET_BUFFERSA* /*buffersOut*/, uint32_t /*flags*/,
                        uintptr_t /*context*/) {
    auto* http = HandleAs<HttpRequest>(request);
    if (http == nullptr) return false;
    if (buffersIn == nullptr) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "A streamed request needs its length");
        return false;
    }
    const std::string_view headers =
        buffersIn->lpcszHeader != nullptr
            ? std::string_view(buffersIn->lpcszHeader, buffersIn->dwHeadersLength)
            : "";
    return http->Start(headers, buffersIn->dwBufferTotal);
}

bool HttpQueryInfoA(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                    uint32_t* /*index*/) {
    auto* http = HandleAs<HttpRequest>(request);
    if (http == nullptr) return false;
    if (infoLevel == (HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64) ||
        infoLevel == (HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_NUMBER64)) {
        uint64_t value = 0;
        if (buffer == nullptr || bufferLength == nullptr || *bufferLength < sizeof value) {
            SetLayerError(ERROR_INTERNET_INTERNAL_ERROR, "A 64-bit header value needs 8 bytes");
            return false;
        }
        if (!http->QueryNumber(infoLevel & ~HTTP_QUERY_FLAG_NUMBER64, &value)) return false;
        std::memcpy(buffer, &value, sizeof value);
        *bufferLength = sizeof value;
        return true;
    }
    uint32_t status = 0;
    if (infoLevel != (HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER) || buffer == nullptr ||
        bufferLength == nullptr || *bufferLength < sizeof status) {
        SetLayerError(ERROR_INTERNET_INTERNAL_ERROR,
                      "Only the status number (4 bytes), the Content-Length and the "
                      "Last-Modified (8 bytes) can be queried");
        return false;
    }
    if (!http->QueryStatus(&status)) return false;
    std::memcpy(buffer, &status, sizeof status);
    *bufferLength = sizeof status;
    return true;
}

bool HttpEndRequestA(HINTERNET request, INTERNET_BUFFERSA* /*buffersOut*/, uint32_t /*flags*/,
                     uintptr_t /*context*/) {
    auto* http = HandleAs<HttpRequest>(request);
    if (http == nullptr) return false;
    return http->End();
}
