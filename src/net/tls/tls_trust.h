// How every TLS connection of the layer checks its peer. Private to src/net.
#pragma once

#include <curl/curl.h>

// Makes the transfer on easy verify the server's certificate chain and its host name against
// the system's trust store, or the file and the folder of authorities that SSL_CERT_FILE and
// SSL_CERT_DIR name (each in place of the system's own). The system's store is its folder where
// there is one, else its file. There is no way to turn this off.
void RequireVerifiedTls(CURL* easy);
