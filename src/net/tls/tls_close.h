// Ending a TLS connection of libcurl's so that the server sees all that was sent. Private to
// src/net.
//
// A TLS 1.3 server sends its session tickets after the handshake, and an uploading client reads
// nothing. Closing a socket with unread bytes makes the kernel send a reset instead of an orderly
// end; the server then fails its last reads or its own TLS close, and answers the store with
// "426 Failure reading network stream" (seen with vsftpd 3.0.3 and libcurl 7.88). Resuming the
// session on the next data connection needs no ticket of the last one
// (net/tls/tls_resumption.h).
#pragma once

#include <curl/curl.h>

#include <chrono>

// The longest wait for a server's close.
inline constexpr std::chrono::seconds kDrainWait{10};

// Waits until socket has bytes to read (or its peer closed it), at most limit; true when it has.
bool AwaitReadable(curl_socket_t socket, std::chrono::milliseconds limit);

// While one lives, the close of socket (a data connection whose store ends in order) waits for
// the server's own close: CloseDrained ends the sending side after libcurl's TLS close alert,
// then reads and drops what the server still sends until it closes too, or kDrainWait passes.
// Per thread, one socket at a time.
class OrderlyClose {
  public:
    explicit OrderlyClose(curl_socket_t socket);
    ~OrderlyClose();
    OrderlyClose(const OrderlyClose&) = delete;
    OrderlyClose& operator=(const OrderlyClose&) = delete;
};

// A CURLOPT_CLOSESOCKETFUNCTION: the orderly close above for its socket; any other socket (a
// failed store, a control connection) drops only the bytes already received, so that no reset
// is sent for them, without waiting. clientp is unused.
int CloseDrained(void* clientp, curl_socket_t socket);
