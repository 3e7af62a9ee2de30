// Which failures are worth another try, and how long to wait before it. The passing faults are
// a table of data (retry_policy.cpp); every failure not in it is final.
#pragma once

#include <chrono>
#include <cstdint>

#include "net/fault.h"

// Whose numbers a server's refusal carries: the same number means different things in HTTP
// and FTP (421, say). SFTP's refusals are all final; its lost connection is a connection fault.
enum class ReplyFamily { Http, Ftp, Sftp };

enum class FaultKind {
    Final,           // never tried again: a refusal that will stand, a refused login, a local error
    Transient,       // the server asked to come back later; the connection itself is sound
    ConnectionLost,  // the connection broke or could not be made; it is made anew for the retry
};

// The kind of a network fault by the table: anything not listed is final.
FaultKind ClassifyFault(ReplyFamily family, const net::Fault& fault);

// The longest waits: the back-off's and a server's Retry-After.
inline constexpr std::chrono::seconds kLongestBackOff{60};
inline constexpr std::chrono::seconds kLongestRetryAfter{600};

// The wait before retry number `retry` (1 for the first): 1 s, doubling with each retry up to
// kLongestBackOff, times jitter (drawn from 0.8 to 1.2). A Retry-After of retryAfterSeconds >= 0
// replaces it, capped at kLongestRetryAfter.
std::chrono::milliseconds RetryDelay(int retry, double jitter, int64_t retryAfterSeconds);

// A jitter factor, uniform from 0.8 to 1.2, so that clients cut off together do not all come
// back at the same moment.
double DrawJitter();
