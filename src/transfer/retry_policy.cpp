#include "transfer/retry_policy.h"

#include <algorithm>
#include <random>


namespace {

// Failures of the connection itself, whatever the protocol: each is made anew and tried again.
constexpr net::ErrorKind kConnectionFaults[] = {
    net::ErrorKind::CannotConnect,   // refused
    net::ErrorKind::ConnectionLost,  // reset or broken, SFTP's lost session too
    net::ErrorKind::TimedOut,        // a connect time-out, or a stall under /timeout
    net::ErrorKind::HandshakeCut,    // a TLS handshake cut short
};

// Server refusals that pass: family, number, kind.
struct TransientReply {
    ReplyFamily family;
    uint32_t code;
    FaultKind kind;
};
constexpr TransientReply kTransientReplies[] = {
    {ReplyFamily::Http, 408, FaultKind::Transient},  // request time-out
    {ReplyFamily::Http, 429, FaultKind::Transient},  // too many requests
    {ReplyFamily::Http, 500, FaultKind::Transient},  // internal server error
    {ReplyFamily::Http, 502, FaultKind::Transient},  // bad gateway
    {ReplyFamily::Http, 503, FaultKind::Transient},  // service unavailable
    {ReplyFamily::Http, 504, FaultKind::Transient},  // gateway time-out
    // 421 closes the control connection: the retry logs in again.
    {ReplyFamily::Ftp, 421, FaultKind::ConnectionLost},  // service not available
    {ReplyFamily::Ftp, 425, FaultKind::Transient},       // cannot open the data connection
    {ReplyFamily::Ftp, 426, FaultKind::Transient},       // data connection closed, aborted
    {ReplyFamily::Ftp, 450, FaultKind::Transient},       // file busy
    {ReplyFamily::Ftp, 451, FaultKind::Transient},       // local error in processing
};

constexpr std::chrono::milliseconds kFirstBackOff{1000};
constexpr double kJitterSpread = 0.2;

}  // namespace

FaultKind ClassifyFault(ReplyFamily family, const net::Fault& fault) {
    if (fault.kind == net::ErrorKind::Refused) {
        for (const TransientReply& row : kTransientReplies) {
            if (row.family == family && row.code == fault.reply.code) return row.kind;
        }
        return FaultKind::Final;
    }
    const auto* end = std::end(kConnectionFaults);
    return std::find(std::begin(kConnectionFaults), end, fault.kind) != end
               ? FaultKind::ConnectionLost
               : FaultKind::Final;
}

std::chrono::milliseconds RetryDelay(int retry, double jitter, int64_t retryAfterSeconds) {
    using std::chrono::milliseconds;
    if (retryAfterSeconds >= 0) {
        // Capped in seconds, before the count is scaled to milliseconds, where a server's huge
        // count would overflow.
        return std::min<std::chrono::seconds>(std::chrono::seconds(retryAfterSeconds),
                                              kLongestRetryAfter);
    }
    milliseconds backOff = kFirstBackOff;
    for (int i = 1; i < retry && backOff < kLongestBackOff; ++i) backOff *= 2;
    backOff = std::min<milliseconds>(backOff, kLongestBackOff);
    jitter = std::clamp(jitter, 1.0 - kJitterSpread, 1.0 + kJitterSpread);
    return milliseconds(static_cast<int64_t>(static_cast<double>(backOff.count()) * jitter));
}

double DrawJitter() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(1.0 - kJitterSpread,
                                                  1.0 + kJitterSpread)(generator);
}
