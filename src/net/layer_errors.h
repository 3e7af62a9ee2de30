// The failures every protocol of the layer reports alike, as the thread's last error
// (posix/last_error.h). Private to src/net. Each protocol translates its own library's errors
// (net/curl_errors.h, net/sftp/ssh_errors.h) and uses these for the rest.
#pragma once

#include <cstdint>
#include <string_view>

#include "net/fault.h"

// The server said no: ERROR_INTERNET_EXTENDED_ERROR with its reply (lines ending in "\n"),
// which InternetGetLastResponseInfoA hands out, and its numbers for
// InternetGetLastResponseNumbers: the code read from the reply itself (ReplyNumber) and an HTTP
// Retry-After in seconds (-1: none).
void SetServerRefusal(std::string_view reply, int64_t retryAfterSeconds = -1);

// The server refused the login itself: an FTP reply to USER, PASS or ACCT. As SetServerRefusal,
// its numbers marked answersLogin, since trying the same login again meets the same answer.
void SetLoginRefusal(std::string_view reply);

// A failure found by the layer itself (wrong handle, text that does not fit): code and a text
// of our own, which gets its final "\n" here.
void SetLayerError(uint32_t code, std::string_view text);

// The kind of fault an ERROR_INTERNET_* code stands for, and back; one table serves both.
net::ErrorKind KindOfCode(uint32_t code);
uint32_t CodeOfKind(net::ErrorKind kind);
