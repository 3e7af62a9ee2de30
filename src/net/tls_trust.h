// How every TLS connection of the layer checks its peer. Private to src/net.
#pragma once

#include <curl/curl.h>

// Makes the transfer on easy verify the server's certificate chain and its host name against
// the system's trust store, or the one SSL_CERT_FILE and SSL_CERT_DIR name. There is no way to
// turn this off.
void RequireVerifiedTls(CURL* easy);
