#include "net/tls/tls_resumption.h"

#include <openssl/ssl.h>

#include <vector>

namespace {

// A session that no connection has used: the same session, rebuilt from its encoding, which
// holds what resuming needs and not the mark of a use. Null when it cannot be encoded.
SSL_SESSION* UnusedCopy(SSL_SESSION* session) {
    const int length = i2d_SSL_SESSION(session, nullptr);
    if (length <= 0) return nullptr;
    std::vector<unsigned char> encoded(static_cast<std::size_t>(length));
    unsigned char* out = encoded.data();
    if (i2d_SSL_SESSION(session, &out) != length) return nullptr;
    const unsigned char* in = encoded.data();
    return d2i_SSL_SESSION(nullptr, &in, length);
}

}  // namespace

void ResumeFromCopy(SSL* ssl) {
    SSL_SESSION* chosen = SSL_get_session(ssl);
    if (chosen == nullptr) return;
    SSL_SESSION* copy = UnusedCopy(chosen);
    if (copy == nullptr) return;
    SSL_set_session(ssl, copy);
    SSL_SESSION_free(copy);
}
