// How the protocol code of src/net hands a failure to the Destination method that called it.
// Private to src/net. Each protocol translates its own library's errors (net/curl_errors.h,
// net/sftp/ssh_errors.h) and uses these for the rest; the Destination method takes the fault at
// once (TakeFault) and returns it as its result, so nothing of it outlives the call.
#pragma once

#include <cstdint>
#include <string_view>

#include "net/fault.h"
#include "net/result.h"

// The server said no: its reply (lines ending in "\n") and an HTTP Retry-After in seconds
// (-1: none); the reply's code is read from the reply itself.
void SetServerRefusal(std::string_view reply, int64_t retryAfterSeconds = -1);

// The server refused the login itself: an FTP reply to USER, PASS or ACCT. As SetServerRefusal,
// its numbers marked answersLogin, since trying the same login again meets the same answer.
void SetLoginRefusal(std::string_view reply);

// A failure of another kind, explained by text, which gets its final "\n" here.
void SetLayerError(net::ErrorKind kind, std::string_view text);

// The failure set last on this thread by the two above, which it then forgets.
net::Fault TakeFault();

// Whether the failure set last is the server's refusal (a question it answered, as opposed to a
// connection that failed); it stays set.
bool LastFaultIsRefusal();

// A call's outcome as a result: nothing when it worked, else the fault it set.
inline net::Result<void> Outcome(bool worked) {
    if (worked) return {};
    return TakeFault();
}
