// Holding back the first bytes of a TLS connection. Private to src/net.
//
// libcurl 7.88 starts the TLS handshake of a passive FTP data connection as soon as the
// connection is made, before it sends STOR. pyftpdlib's TLS handler takes bytes that come before
// the transfer command for a hang-up and closes the data connection; libcurl then falls back from
// EPSV to PASV with its TYPE I still unanswered, and every later reply is one step behind ("Bad
// PASV/EPSV response: 200"). RFC 4217 clients start the data connection's TLS once the server has
// the transfer command, which every server takes.
#pragma once

#include <openssl/ssl.h>

// Puts a gate in front of ssl's writes: while *hold is true each write waits, as when the socket
// can take no more (the handshake reports SSL_ERROR_WANT_WRITE, and is tried again later);
// once it is false, writes pass. *hold must outlive ssl. False, nothing changed, when the gate
// cannot be made.
bool HoldWritesWhile(SSL* ssl, const bool* hold);
