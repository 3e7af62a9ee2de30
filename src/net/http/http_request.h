// One HTTP request on a destination's libcurl session: a small one sent whole (Send), or one
// whose body is pushed block by block (Start, then the StoreStream calls). Private to
// src/net/http. Every call that fails returns false with its fault set (net/fault.h).
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/session.h"
#include "net/destination.h"

// How a finished transfer ended, kept on the request because the session's easy handle moves
// on to the next transfer.
struct HttpOutcome {
    CURLcode result = CURLE_OK;
    std::string errorText;
    long status = 0;
    int64_t retryAfterSeconds = -1;  // the response's Retry-After; -1 when it had none
    int64_t contentLength = -1;      // the response's Content-Length; -1 when it had none
    int64_t modified = -1;           // the response's Last-Modified, in epoch seconds; -1: none
};

class HttpRequest : public StoreStream {
  public:
    // A request for target (the URL path, percent-encoded, with its query) at origin
    // ("scheme://host:port"). No traffic yet.
    HttpRequest(Session& session, std::string origin, std::string target, std::string verb);
    ~HttpRequest() override;

    // Sends the request with extraHeaders (lines split by CR LF) and a small body (none when
    // empty), and reads the whole response. True when a response arrived, whatever its status.
    bool Send(std::string_view extraHeaders, std::string_view body = {});

    // Starts a request whose body of total bytes follows through Write. Returns once the
    // connection is made and the request head is on its way; a server that cannot be reached
    // fails here.
    bool Start(std::string_view extraHeaders, uint64_t total);

    // Adds bytes to the body, handed to libcurl straight from data; fails when the transfer
    // failed, the server already answered, or the bytes would pass the announced length.
    bool Write(const void* data, std::size_t length, std::size_t& taken) override;
    // Completes the request: false when the transfer failed, or, with the status line as the
    // server's refusal, when the final status is not 2xx.
    bool Close() override { return End(); }
    // The final status number (0 when no response came); asked after Close.
    uint32_t Status() const override;

    // Completes the body, waits for the final response head and gives its status number.
    // False when there is none.
    bool QueryStatus(uint32_t* status);
    // The response's Content-Length (of a HEAD too); false when it had none.
    bool QueryContentLength(uint64_t* length);
    // The response's Last-Modified, in seconds since the epoch; none when it had none.
    std::optional<int64_t> Modified();
    // The start of the response body (up to 64 KiB); false when no response came.
    bool ReadBody(std::string& body);
    // Ends the request as Close does.
    bool End();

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
    curl_slist* headers_ = nullptr;
    std::string statusLine_;  // the last "HTTP/..." line received, ending in "\n"
    std::string requestBody_;   // the body of a request sent whole (Send)
    std::string responseBody_;  // the first 64 KiB of the response body

    // The streamed body of a started request.
    bool started_ = false;
    uint64_t total_ = 0;
    PushedBody body_;

    bool finished_ = false;
    HttpOutcome outcome_;
};
