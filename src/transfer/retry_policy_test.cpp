#include "transfer/retry_policy.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>


namespace {

using std::chrono::milliseconds;

using net::ErrorKind;

net::Fault Refusal(uint32_t code) { return {ErrorKind::Refused, "refused\n", {code, -1, false}}; }
net::Fault LoginRefusal(uint32_t code) {
    return {ErrorKind::Refused, "refused\n", {code, -1, true}};
}
net::Fault Fault(ErrorKind kind) { return net::Fault::Of(kind, "failed"); }

TEST(RetryPolicyTest, ClassifiesEveryPassingFaultAndTheFinalOnesAroundThem) {
    constexpr auto kHttp = ReplyFamily::Http;
    constexpr auto kFtp = ReplyFamily::Ftp;
    constexpr auto kFinal = FaultKind::Final;
    constexpr auto kTransient = FaultKind::Transient;
    constexpr auto kLost = FaultKind::ConnectionLost;
    // what, family, failure, kind
    const struct {
        const char* what;
        ReplyFamily family;
        net::Fault failure;
        FaultKind kind;
    } cases[] = {
        {"connection refused", kHttp, Fault(ErrorKind::CannotConnect), kLost},
        {"connection reset or broken", kFtp, Fault(ErrorKind::ConnectionLost), kLost},
        {"connect time-out or stall", kHttp, Fault(ErrorKind::TimedOut), kLost},
        {"TLS handshake cut short", kHttp, Fault(ErrorKind::HandshakeCut), kLost},
        {"HTTP 408", kHttp, Refusal(408), kTransient},
        {"HTTP 429", kHttp, Refusal(429), kTransient},
        {"HTTP 500", kHttp, Refusal(500), kTransient},
        {"HTTP 502", kHttp, Refusal(502), kTransient},
        {"HTTP 503", kHttp, Refusal(503), kTransient},
        {"HTTP 504", kHttp, Refusal(504), kTransient},
        {"FTP 421", kFtp, Refusal(421), kLost},
        {"FTP 421 answering the login", kFtp, LoginRefusal(421), kFinal},
        {"FTP 451 answering the login", kFtp, LoginRefusal(451), kTransient},
        {"FTP 425", kFtp, Refusal(425), kTransient},
        {"FTP 426", kFtp, Refusal(426), kTransient},
        {"FTP 450", kFtp, Refusal(450), kTransient},
        {"FTP 451", kFtp, Refusal(451), kTransient},
        // Final: other refusals, the same numbers in the other family, logins, certificates.
        {"HTTP 404", kHttp, Refusal(404), kFinal},
        {"HTTP 403", kHttp, Refusal(403), kFinal},
        {"HTTP 401", kHttp, Refusal(401), kFinal},
        {"HTTP 501", kHttp, Refusal(501), kFinal},
        {"HTTP 421", kHttp, Refusal(421), kFinal},
        {"FTP 503 is HTTP's only", kFtp, Refusal(503), kFinal},
        {"FTP 530 login refused", kFtp, Refusal(530), kFinal},
        {"FTP 530 answering the login", kFtp, LoginRefusal(530), kFinal},
        {"FTP 550", kFtp, Refusal(550), kFinal},
        {"FTP 553", kFtp, Refusal(553), kFinal},
        {"FTP 452", kFtp, Refusal(452), kFinal},
        {"refusal without a number", kFtp, Refusal(0), kFinal},
        {"login failure", kFtp, Fault(ErrorKind::LoginRefused), kFinal},
        {"refused certificate or host key", kHttp, Fault(ErrorKind::Security), kFinal},
        {"name not resolved", kHttp, Fault(ErrorKind::NameNotResolved), kFinal},
        {"layer's own error", kHttp, Fault(ErrorKind::Internal), kFinal},
        {"invalid URL", kFtp, Fault(ErrorKind::InvalidUrl), kFinal},
        {"layer's own error, SFTP", ReplyFamily::Sftp, Fault(ErrorKind::Internal), kFinal},
        {"SFTP refusal", ReplyFamily::Sftp, Refusal(0), kFinal},
        {"SFTP connection lost", ReplyFamily::Sftp, Fault(ErrorKind::ConnectionLost),
         kLost},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyFault(c.family, c.failure), c.kind) << c.what;
    }
}

TEST(RetryPolicyTest, BacksOffFromOneSecondDoublingToAMinuteWithinTheJitter) {
    // retry, jitter, Retry-After, wait in ms
    const struct {
        int retry;
        double jitter;
        int64_t retryAfter;
        int64_t wait;
    } cases[] = {
        {1, 1.0, -1, 1000},
        {2, 1.0, -1, 2000},
        {3, 1.0, -1, 4000},
        {6, 1.0, -1, 32000},
        {7, 1.0, -1, 60000},
        {100, 1.0, -1, 60000},
        {1, 0.8, -1, 800},
        {1, 1.2, -1, 1200},
        {7, 1.2, -1, 72000},
        {3, 0.5, -1, 3200},
        {3, 2.0, -1, 4800},  // jitter held to 0.8 .. 1.2
        {1, 1.2, 1, 1000},
        {5, 0.8, 0, 0},  // Retry-After replaces the wait, no jitter
        {1, 1.0, 600, 600000},
        {1, 1.0, 601, 600000},
        {1, 1.0, 86400, 600000},
        // Counts whose milliseconds pass 64 bits are capped too, not wrapped around.
        {1, 1.0, 9223372036854776, 600000},
        {1, 1.0, std::numeric_limits<int64_t>::max(), 600000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RetryDelay(c.retry, c.jitter, c.retryAfter), milliseconds(c.wait))
            << "retry " << c.retry << " jitter " << c.jitter << " Retry-After " << c.retryAfter;
    }
}

TEST(RetryPolicyTest, JitterStaysWithinTwentyPercentAndVaries) {
    double lowest = 2.0;
    double highest = 0.0;
    for (int i = 0; i < 1000; ++i) {
        const double jitter = DrawJitter();
        lowest = std::min(lowest, jitter);
        highest = std::max(highest, jitter);
    }
    EXPECT_GE(lowest, 0.8);
    EXPECT_LE(highest, 1.2);
    EXPECT_LT(lowest, 0.9);
    EXPECT_GT(highest, 1.1);
}

TEST(RetryPolicyTest, ReadsTheNumberOfALongReplyWhole) {
    // A 421 longer than any buffer of old is still the server closing the connection.
    std::string reply;
    while (reply.size() < 5217) reply += "421-Maintenance starts now, come back later please.\n";
    reply += "421 Closing control connection.\n";
    EXPECT_EQ(ClassifyFault(ReplyFamily::Ftp, net::Fault::Refusal(reply)),
              FaultKind::ConnectionLost);
}

}  // namespace
