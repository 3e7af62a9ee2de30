// A small queue of unsent bytes on an upload's socket. Private to src/net.
//
// Without a limit, a sender that writes faster than the receiver reads fills its socket's send
// buffer (megabytes), and the bytes wait there until the receiver's acknowledgements let them
// go. On loopback the kernel sends them in the context of the process that acknowledges: the
// server pays for the client's sending, and a server already at its limit gets slower. With the
// unsent queue kept small, the socket is writable only when it is nearly drained, and the
// client's own writes carry its bytes. Bytes in flight are not limited, so a long fast link
// keeps its full window. Measured with 1 GiB FTP stores on loopback (medians of 9): ProFTPD
// spent 0.85 s of CPU instead of 1.01 s and vsftpd 0.82 s instead of 1.24 s, and the stores ran
// 1.2 and 1.4 times as fast.
#pragma once

#include <curl/curl.h>

// The unsent bytes an upload socket may hold before it stops being writable.
inline constexpr int kUnsentLimitBytes = 64 * 1024;

// Sets the limit on socket (TCP_NOTSENT_LOWAT); a socket that does not take it stays as it was.
void LimitUnsentBytes(curl_socket_t socket);
