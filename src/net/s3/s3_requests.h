// Signed requests to one S3 bucket over a few kept connections: one libcurl multi handle and an
// easy handle per connection, so that several parts of a multipart upload go up at once while
// each connection is kept alive from request to request. Used by one thread.
//
// Every request is signed with Signature V4 (net/s3/sigv4.h) and sent with its path exactly as
// signed (CURLOPT_PATH_AS_IS); a body goes with its Content-Length and its SHA-256 in
// x-amz-content-sha256, so the server refuses it when a byte changed on the way. A PUT's body
// is read as libcurl asks for it, so a part of a file is never held whole.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/result.h"
#include "net/s3/s3_config.h"
#include "net/s3/sigv4.h"

namespace net::s3 {

struct Account {
    Endpoint endpoint;
    std::string bucket;
    std::string region;
    Credentials credentials;
    std::string agent;
    bool useEnvironmentProxy = false;  // /proxy: the proxy variables; else no proxy at all
    uint32_t connectTimeoutMs = 0;     // 0: none
    uint32_t stallTimeoutMs = 0;       // no byte moved for that long ends a request; 0: none
};

// Reads up to capacity bytes of a body from offset into buffer; count is 0 only past its end.
// False when they cannot be read, which ends the request.
using BodyReader = std::function<bool(uint64_t offset, unsigned char* buffer,
                                      std::size_t capacity, std::size_t& count)>;

// A request's body: bytes in memory, kept by the caller until the call ends; or, for a PUT,
// size bytes that read gives as the request goes out (again from an earlier offset where
// libcurl rewinds).
struct Body {
    Body() = default;
    Body(std::span<const unsigned char> bytes) : bytes(bytes), size(bytes.size()) {}
    Body(uint64_t size, BodyReader read) : size(size), read(std::move(read)) {}

    std::span<const unsigned char> bytes;
    uint64_t size = 0;
    BodyReader read;
};

struct Call {
    std::string method;  // "PUT", "POST", "HEAD", "DELETE", "GET"
    std::string key;     // the object's key; empty: the bucket itself
    std::vector<QueryParameter> query;
    Body body;
    std::string payloadHash;      // the body's hex SHA-256; empty: that of no body
    std::vector<Header> headers;  // more headers, signed too (Content-MD5, say)
};

// How much of a reply's body is kept: S3's XML replies are far smaller.
inline constexpr std::size_t kReplyBodyLimit = 64 * 1024;

struct Reply {
    uint32_t status = 0;
    std::string statusLine;  // "HTTP/1.1 200 OK"
    std::string etag;        // as sent, quotes included
    std::optional<uint64_t> contentLength;
    std::optional<int64_t> lastModified;  // Last-Modified, in seconds since the epoch
    std::optional<int64_t> metaMtime;     // x-amz-meta-mtime, the time rclone and /keeptime set
    int64_t retryAfterSeconds = -1;
    std::string body;  // its first kReplyBodyLimit bytes
};

// The request path of a key as signed: "/BUCKET/KEY" for a path-style endpoint, "/KEY" where
// the bucket is in the host name.
std::string RequestPath(const Account& account, std::string_view key);

// Whether a reply tells of success: a 2xx status and no <Error> body (S3 may answer 200 to
// CompleteMultipartUpload and fail it in the body).
bool Succeeded(const Reply& reply);

// A reply that is no success as a refusal: the status line, then S3's error Code and Message
// ("SignatureDoesNotMatch: The request signature ...") where the body holds them. A 400
// RequestTimeout is a time-out (ErrorKind::TimedOut) with the same text.
Fault ReplyFault(const Reply& reply);

// The S3 error code of a reply ("SlowDown"), empty when it has none.
std::string ReplyErrorCode(const Reply& reply);

// How many requests the destinations of a run may have running at once, all of them together:
// each running request holds one slot.
class RequestSlots {
  public:
    explicit RequestSlots(std::size_t count) : free_(static_cast<std::ptrdiff_t>(count)) {}
    bool TryTake() { return free_.try_acquire(); }
    void Take() { free_.acquire(); }
    void Give() { free_.release(); }

  private:
    std::counting_semaphore<> free_;
};

class Requests {
  public:
    // connections: how many requests may run at once on these (at least 1); slots: the run's
    // shared limit, null for one of these alone.
    Requests(Account account, std::size_t connections, std::shared_ptr<RequestSlots> slots = {});
    ~Requests();
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;

    const Account& GetAccount() const { return account_; }
    std::size_t Connections() const;
    std::size_t Running() const;

    // Takes a slot for one more request when a connection is idle and the run's limit allows.
    bool TakeSlot();
    // Waits for a slot of the run's limit; only when none of these requests is running.
    void WaitForSlot();

    // Starts call on an idle connection, with a slot taken for it (TakeSlot or WaitForSlot).
    // Returns the ticket that Next gives back with its outcome.
    using Ticket = uint64_t;
    Ticket Start(const Call& call);

    // Waits until one of the running calls ends, and gives its ticket and outcome: a reply for
    // any answer of the server, a fault when none came. When stoppable, a caught stop signal
    // ends every running call as failed, explained by the signal's name.
    std::pair<Ticket, Result<Reply>> Next(bool stoppable = true);

    // Moves the running calls on without waiting, and gives those that ended since (any number,
    // in the order they ended): for a caller with more to do between waits, such as reading
    // the next part while others go up.
    std::vector<std::pair<Ticket, Result<Reply>>> Poll();

    // Ends every running call at once, without waiting for their answers.
    void CancelAll();

    // Runs one call to its end (no other may be running). A short request that is not
    // stoppable (the abort of a stopped upload) runs after a stop signal too.
    Result<Reply> Run(const Call& call, bool stoppable = true);

  private:
    struct Connection;
    void Finish(Connection& connection);
    // One round of libcurl's work; the calls it ended go to ended_. False when the multi broke.
    bool Perform();
    std::deque<std::pair<Ticket, Result<Reply>>> ended_;
    Account account_;
    std::shared_ptr<RequestSlots> slots_;
    CURLM* multi_;
    std::vector<std::unique_ptr<Connection>> connections_;
    Ticket nextTicket_ = 1;
};

}  // namespace net::s3
