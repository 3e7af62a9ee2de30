#include "net/http/http_request.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "net/curl_errors.h"
#include "net/http/http_head.h"
#include "net/tls/tls_trust.h"
#include "net/url_parts.h"
#include "posix/stop_signal.h"

namespace {

// How much of a response body is kept for ReadBody: enough for a WebDAV answer about one
// resource; the rest is read and dropped.
constexpr std::size_t kKeptBodyLimit = 64 * 1024;

}  // namespace

HttpRequest::HttpRequest(Session& session, std::string origin, std::string target,
                         std::string verb)
    : session_(session),
      origin_(std::move(origin)),
      url_(origin_ + (target.starts_with('/') ? "" : "/") + target),
      verb_(std::move(verb)),
      body_(session) {}

HttpRequest::~HttpRequest() {
    session_.Release(this);
    curl_slist_free_all(headers_);
}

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
    finished_ = false;
    outcome_ = HttpOutcome{};

    if (!AddHeader("Expect:")) return false;
    if (verb_ == "POST" && !AddHeader("Content-Type:")) return false;
    if (!AddHeader("Pragma: no-cache") || !AddHeader("Cache-Control: no-cache")) return false;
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

bool HttpRequest::Write(const void* data, std::size_t length, std::size_t& taken) {
    taken = 0;
    if (!started_) {
        SetLayerError(net::ErrorKind::Internal, "The request has not been started");
        return false;
    }
    if (finished_) return FailEnded();
    if (length > total_ - body_.Accepted()) {
        SetLayerError(net::ErrorKind::Internal,
                      "Writing " + std::to_string(length) + " more bytes would pass the " +
                          std::to_string(total_) + " bytes announced");
        return false;
    }
    const bool whole = body_.Write(data, length, taken);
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
        SetLayerError(net::ErrorKind::ConnectionLost, "No response arrived");
    }
    return false;
}

bool HttpRequest::QueryStatus(uint32_t* status) {
    Finish();
    if (outcome_.status == 0) return FailWithoutResponse();
    *status = static_cast<uint32_t>(outcome_.status);
    return true;
}

bool HttpRequest::QueryContentLength(uint64_t* length) {
    Finish();
    if (outcome_.contentLength < 0) {
        SetLayerError(net::ErrorKind::Internal, "The response has no Content-Length");
        return false;
    }
    *length = static_cast<uint64_t>(outcome_.contentLength);
    return true;
}

std::optional<int64_t> HttpRequest::Modified() {
    Finish();
    if (outcome_.modified < 0) return std::nullopt;
    return outcome_.modified;
}

bool HttpRequest::ReadBody(std::string& body) {
    Finish();
    if (outcome_.status == 0) return FailWithoutResponse();
    body = responseBody_;
    return true;
}

uint32_t HttpRequest::Status() const { return static_cast<uint32_t>(outcome_.status); }

bool HttpRequest::End() {
    if (!started_ && !finished_) {
        SetLayerError(net::ErrorKind::Internal, "The request has not been started");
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

