// TLS session resumption that holds for every FTP data connection. Private to src/net.
//
// Servers that want each data connection to resume the control connection's TLS session
// (ProFTPD's and vsftpd's default) refuse a data connection that starts a new one. OpenSSL's
// client uses a TLS 1.3 session once: the handshake that resumes it marks it not resumable.
// libcurl 7.88 keeps one session per server and hands that very object to each new connection,
// so the first data connection uses it up and the next offers no ticket at all. ProFTPD, which
// sends no new ticket on an upload's data connection, then answers every second store with
// "425 Unable to build data connection" (measured: 9 of 11 stores).
#pragma once

#include <openssl/ssl.h>

// Before ssl's first handshake: swaps the session libcurl set on it for a copy, so the session
// libcurl keeps stays resumable for the next connection. Nothing when it has none.
void ResumeFromCopy(SSL* ssl);
