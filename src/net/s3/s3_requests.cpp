#include "net/s3/s3_requests.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codec/ascii_case.h"
#include "net/curl_errors.h"
#include "net/s3/s3_reply.h"
#include "net/tls/tls_trust.h"
#include "posix/stop_signal.h"

namespace net::s3 {
namespace {

// libcurl's upload buffer: 64 KiB by default, the most one round of its work sends. Parts go
// up between reads of the next part, so a large body gets a sixteenth of its size, up to
// kUploadBufferLimit: the one buffer each connection holds of what it sends.
constexpr std::size_t kUploadBufferLimit = 1024 * 1024;
constexpr std::size_t kUploadBufferDefault = 64 * 1024;

// Longest wait in curl_multi_poll, so a stop signal is seen within it.
constexpr int kPollMilliseconds = 200;

std::string_view TrimmedLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

std::optional<uint64_t> Number(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool GlobalInit() {
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialized;
}

}  // namespace

struct Requests::Connection {
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    std::string url;
    Body body;
    uint64_t sent = 0;
    Reply reply;
    bool running = false;
    Ticket ticket = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Connection() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }

    static size_t OnRead(char* buffer, size_t size, size_t count, void* self) {
        auto* connection = static_cast<Connection*>(self);
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<uint64_t>(size * count, connection->body.size - connection->sent));
        std::size_t n = 0;
        // A body that ends early would leave the request short of its Content-Length.
        if (wanted > 0 &&
            (!connection->body.read(connection->sent, reinterpret_cast<unsigned char*>(buffer),
                                    wanted, n) ||
             n == 0)) {
            return CURL_READFUNC_ABORT;
        }
        connection->sent += n;
        return n;
    }

    static int OnSeek(void* self, curl_off_t offset, int origin) {
        auto* connection = static_cast<Connection*>(self);
        if (origin != SEEK_SET || offset < 0 ||
            static_cast<uint64_t>(offset) > connection->body.size) {
            return CURL_SEEKFUNC_CANTSEEK;
        }
        connection->sent = static_cast<std::size_t>(offset);
        return CURL_SEEKFUNC_OK;
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* self) {
        auto* connection = static_cast<Connection*>(self);
        std::string& body = connection->reply.body;
        const std::size_t n = size * count;
        body.append(data, std::min(n, kReplyBodyLimit - std::min(kReplyBodyLimit, body.size())));
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* connection = static_cast<Connection*>(self);
        const std::string_view line(data, size * count);
        Reply& reply = connection->reply;
        if (line.starts_with("HTTP/")) {
            // A new response head (after an interim one) starts afresh.
            reply = Reply{};
            reply.statusLine = TrimmedLine(line);
            return size * count;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return size * count;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = TrimmedLine(line.substr(colon + 1));
        if (EqualsIgnoringAsciiCase(name, "ETag")) {
            reply.etag = value;
        } else if (EqualsIgnoringAsciiCase(name, "Content-Length")) {
            reply.contentLength = Number(value);
        } else if (EqualsIgnoringAsciiCase(name, "Last-Modified")) {
            const time_t moment = curl_getdate(std::string(value).c_str(), nullptr);
            if (moment != -1) reply.lastModified = moment;
        } else if (EqualsIgnoringAsciiCase(name, "x-amz-meta-mtime")) {
            // Seconds since the epoch, with a fraction where rclone wrote one; whole seconds
            // count.
            if (const auto seconds = Number(value.substr(0, value.find('.')))) {
                reply.metaMtime = static_cast<int64_t>(*seconds);
            }
        } else if (EqualsIgnoringAsciiCase(name, "Retry-After")) {
            if (const auto seconds = Number(value)) {
                reply.retryAfterSeconds = static_cast<int64_t>(std::min<uint64_t>(*seconds, 86400));
            }
        }
        return size * count;
    }
};

std::string RequestPath(const Account& account, std::string_view key) {
    std::string path = account.endpoint.pathStyle ? "/" + account.bucket : "";
    if (!key.empty() || path.empty()) path += "/";
    path += key;
    return path;
}

bool Succeeded(const Reply& reply) {
    return reply.status >= 200 && reply.status < 300 && !ParseErrorReply(reply.body);
}

std::string ReplyErrorCode(const Reply& reply) {
    const auto error = ParseErrorReply(reply.body);
    return error ? error->code : "";
}

Fault ReplyFault(const Reply& reply) {
    std::string text =
        reply.statusLine.empty() ? "HTTP/1.1 " + std::to_string(reply.status) : reply.statusLine;
    if (const auto error = ParseErrorReply(reply.body); error && !error->code.empty()) {
        text += "\n" + error->code;
        if (!error->message.empty()) text += ": " + error->message;
    }
    Fault fault = Fault::Refusal(text, reply.retryAfterSeconds);
    // A 200 whose body failed the request still refuses it.
    if (fault.reply.code == 0 || (fault.reply.code >= 200 && fault.reply.code < 300)) {
        fault.reply.code = reply.status;
    }
    // S3 answers 400 RequestTimeout when the body came too slowly: a time-out, not a refusal.
    if (ReplyErrorCode(reply) == "RequestTimeout") fault.kind = ErrorKind::TimedOut;
    return fault;
}

Requests::Requests(Account account, std::size_t connections, std::shared_ptr<RequestSlots> slots)
    : account_(std::move(account)),
      slots_(slots ? std::move(slots)
                   : std::make_shared<RequestSlots>(std::max<std::size_t>(connections, 1))),
      multi_((GlobalInit(), curl_multi_init())) {
    for (std::size_t i = 0; i < std::max<std::size_t>(connections, 1); ++i) {
        connections_.push_back(std::make_unique<Connection>());
    }
}

bool Requests::TakeSlot() { return Running() < Connections() && slots_->TryTake(); }

void Requests::WaitForSlot() { slots_->Take(); }

void Requests::Finish(Connection& connection) {
    curl_multi_remove_handle(multi_, connection.easy);
    connection.running = false;
    slots_->Give();
}

Requests::~Requests() {
    CancelAll();
    connections_.clear();
    curl_multi_cleanup(multi_);
}

std::size_t Requests::Connections() const { return connections_.size(); }

std::size_t Requests::Running() const {
    return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(),
                                                  [](const auto& c) { return c->running; }));
}

Requests::Ticket Requests::Start(const Call& call) {
    const auto idle = std::find_if(connections_.begin(), connections_.end(),
                                   [](const auto& c) { return !c->running; });
    Connection& connection = **idle;
    CURL* easy = connection.easy;
    curl_easy_reset(easy);
    curl_slist_free_all(connection.headers);
    connection.headers = nullptr;
    connection.reply = Reply{};
    connection.body = call.body;
    if (!connection.body.read) {
        const std::span<const unsigned char> bytes = call.body.bytes;
        connection.body.read = [bytes](uint64_t offset, unsigned char* buffer,
                                       std::size_t capacity, std::size_t& count) {
            count = static_cast<std::size_t>(std::min<uint64_t>(capacity, bytes.size() - offset));
            std::memcpy(buffer, bytes.data() + offset, count);
            return true;
        };
    }
    connection.sent = 0;
    connection.errorBuffer[0] = '\0';

    const std::string path = RequestPath(account_, call.key);
    RequestToSign request{call.method, path, call.query, {}, call.payloadHash};
    if (request.payloadHash.empty()) request.payloadHash = kEmptyPayloadHash;
    const std::string date = AmzDate(std::time(nullptr));
    request.headers = {{"Host", account_.endpoint.hostHeader},
                       {"x-amz-date", date},
                       {"x-amz-content-sha256", request.payloadHash}};
    if (!account_.credentials.sessionToken.empty()) {
        request.headers.push_back({"x-amz-security-token", account_.credentials.sessionToken});
    }
    request.headers.insert(request.headers.end(), call.headers.begin(), call.headers.end());
    const std::string authorization =
        Authorization(request, account_.credentials, account_.region, "s3", date);
    for (const Header& header : request.headers) {
        if (header.name == "Host") continue;  // libcurl sends it from the URL
        connection.headers =
            curl_slist_append(connection.headers, (header.name + ": " + header.value).c_str());
    }
    for (const char* line : {"Expect:", "Content-Type:", "Accept:"}) {
        connection.headers = curl_slist_append(connection.headers, line);
    }
    connection.headers =
        curl_slist_append(connection.headers, ("Authorization: " + authorization).c_str());

    connection.url = account_.endpoint.origin + CanonicalPath(path);
    if (const std::string query = CanonicalQuery(call.query); !query.empty()) {
        connection.url += "?" + query;
    }
    curl_easy_setopt(easy, CURLOPT_URL, connection.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection.headers);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, connection.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, account_.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Connection::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &connection);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Connection::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &connection);
    // An empty proxy turns off the proxy variables too.
    if (!account_.useEnvironmentProxy) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (account_.connectTimeoutMs > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(account_.connectTimeoutMs));
    }
    if (account_.stallTimeoutMs > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>((account_.stallTimeoutMs + 999) / 1000));
    }
    if (account_.endpoint.tls) RequireVerifiedTls(easy);

    if (call.method == "PUT") {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        const uint64_t buffer = std::min<uint64_t>(kUploadBufferLimit, call.body.size / 16);
        if (buffer > kUploadBufferDefault) {
            curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(buffer));
        }
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(call.body.size));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Connection::OnRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &connection);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Connection::OnSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &connection);
    } else if (call.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call.body.bytes.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(call.body.bytes.size()));
    } else if (call.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (call.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    }
    connection.ticket = nextTicket_++;
    connection.running = true;
    curl_multi_add_handle(multi_, easy);
    return connection.ticket;
}

bool Requests::Perform() {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        for (auto& connection : connections_) {
            if (connection->easy != message->easy_handle || !connection->running) continue;
            Finish(*connection);
            const CURLcode result = message->data.result;
            if (result != CURLE_OK) {
                ended_.emplace_back(connection->ticket, CurlFault(result, connection->errorBuffer));
                break;
            }
            long status = 0;
            curl_easy_getinfo(connection->easy, CURLINFO_RESPONSE_CODE, &status);
            connection->reply.status = static_cast<uint32_t>(status);
            ended_.emplace_back(connection->ticket, std::move(connection->reply));
            break;
        }
    }
    return true;
}

std::vector<std::pair<Requests::Ticket, Result<Reply>>> Requests::Poll() {
    std::vector<std::pair<Ticket, Result<Reply>>> ended;
    if (Running() > 0 && !Perform()) {
        CancelAll();
        ended.emplace_back(0, Fault::Of(ErrorKind::Internal, "The libcurl multi handle broke"));
    }
    while (!ended_.empty()) {
        ended.push_back(std::move(ended_.front()));
        ended_.pop_front();
    }
    return ended;
}

std::pair<Requests::Ticket, Result<Reply>> Requests::Next(bool stoppable) {
    for (;;) {
        CURLMcode code = Perform() ? CURLM_OK : CURLM_INTERNAL_ERROR;
        if (!ended_.empty()) {
            auto ended = std::move(ended_.front());
            ended_.pop_front();
            return ended;
        }
        if (stoppable && StopSignal() != 0) {
            const auto stopped = std::find_if(connections_.begin(), connections_.end(),
                                              [](const auto& c) { return c->running; });
            const Ticket ticket = stopped == connections_.end() ? 0 : (*stopped)->ticket;
            CancelAll();
            return {ticket, Fault::Of(ErrorKind::ConnectionLost,
                                      std::string("Stopped by ") + StopSignalName() +
                                          " while the transfer was running")};
        }
        if (code == CURLM_OK)
            code = curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
        if (code != CURLM_OK) {
            CancelAll();
            return {0, Fault::Of(ErrorKind::Internal, curl_multi_strerror(code))};
        }
    }
}

void Requests::CancelAll() {
    for (auto& connection : connections_) {
        if (connection->running) Finish(*connection);
    }
    ended_.clear();
}

Result<Reply> Requests::Run(const Call& call, bool stoppable) {
    WaitForSlot();
    const Ticket ticket = Start(call);
    for (;;) {
        auto [ended, outcome] = Next(stoppable);
        if (ended == ticket || ended == 0) return std::move(outcome);
    }
}

}  // namespace net::s3
