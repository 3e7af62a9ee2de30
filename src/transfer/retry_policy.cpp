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

// What a refusal answered: any request, or a login command (FTP's USER, PASS and ACCT).
enum class Answering { Any, Login };

// Server refusals that pass, and the exceptions before them: family, number, what it answered,
// kind. The first row that matches counts.
struct TransientReply {
    ReplyFamily family;
    uint32_t code;
    Answering answering;
    FaultKind kind;
};
constexpr TransientReply kTransientReplies[] = {
    {ReplyFamily::Http, 408, Answering::Any, FaultKind::Transient},  // request time-out
    {ReplyFamily::Http, 429, Answering::Any, FaultKind::Transient},  // too many requests
    {ReplyFamily::Http, 500, Answering::Any, FaultKind::Transient},  // internal server error
    {ReplyFamily::Http, 502, Answering::Any, FaultKind::Transient},  // bad gateway
    {ReplyFamily::Http, 503, Answering::Any, FaultKind::Transient},  // service unavailable
    {ReplyFamily::Http, 504, Answering::Any, FaultKind::Transient},  // gateway time-out
    // A login refused with 421 stands: pure-ftpd so refuses a login sent without TLS where it
    // requires TLS ("421 Sorry, cleartext sessions ... are not accepted on this server").
    {ReplyFamily::Ftp, 421, Answering::Login, FaultKind::Final},
    // 421 closes the control connection (a busy server's greeting, say): the retry logs in again.
    {ReplyFamily::Ftp, 421, Answering::Any, FaultKind::ConnectionLost},  // not available
    {ReplyFamily::Ftp, 425, Answering::Any, FaultKind::Transient},       // no data connection
    {ReplyFamily::Ftp, 426, Answering::Any, FaultKind::Transient},       // data connection aborted
    {ReplyFamily::Ftp, 450, Answering::Any, FaultKind::Transient},       // file busy
    {ReplyFamily::Ftp, 451, Answering::Any, FaultKind::Transient},       // local error
};

constexpr std::chrono::milliseconds kFirstBackOff{1000};
constexpr double kJitterSpread = 0.2;

}  // namespace

FaultKind ClassifyFault(ReplyFamily family, const net::Fault& fault) {
    if (fault.kind == net::ErrorKind::Refused) {
        const Answering answering = fault.reply.answersLogin ? Answering::Login : Answering::Any;
        for (const TransientReply& row : kTransientReplies) {
            if (row.family == family && row.code == fault.reply.code &&
                (row.answering == Answering::Any || row.answering == answering)) {
                return row.kind;
            }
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
