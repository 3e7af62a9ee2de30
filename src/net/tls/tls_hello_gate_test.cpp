#include "net/tls/tls_hello_gate.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>

namespace {

// A client TLS connection whose bytes go into a memory pair, read from the far end.
struct Client {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    BIO* far = nullptr;

    Client() {
        BIO* near = nullptr;
        BIO_new_bio_pair(&near, 0, &far, 0);
        SSL_set_bio(ssl, near, near);
        SSL_set_connect_state(ssl);
    }
    ~Client() {
        SSL_free(ssl);
        BIO_free(far);
        SSL_CTX_free(context);
    }
    size_t Sent() const { return BIO_ctrl_pending(far); }
};

TEST(HoldWritesWhile, TheHelloWaitsWhileHeldAndGoesOnceLetThrough) {
    Client client;
    bool hold = true;
    ASSERT_TRUE(HoldWritesWhile(client.ssl, &hold));

    for (int attempt = 0; attempt < 3; ++attempt) {
        const int step = SSL_do_handshake(client.ssl);
        EXPECT_EQ(SSL_get_error(client.ssl, step), SSL_ERROR_WANT_WRITE) << attempt;
        EXPECT_EQ(client.Sent(), 0u) << attempt;
    }

    hold = false;
    const int step = SSL_do_handshake(client.ssl);
    // The hello is out; the handshake now waits for the server's answer.
    EXPECT_EQ(SSL_get_error(client.ssl, step), SSL_ERROR_WANT_READ);
    const size_t sent = client.Sent();
    ASSERT_GT(sent, 5u);
    unsigned char record[5];
    ASSERT_EQ(BIO_read(client.far, record, sizeof record), 5);
    EXPECT_EQ(record[0], 0x16);  // a handshake record: the ClientHello, sent once
    EXPECT_EQ(sent, 5u + (record[3] << 8 | record[4]));
}

TEST(HoldWritesWhile, AnOpenGateChangesNothing) {
    Client held, plain;
    bool hold = false;
    ASSERT_TRUE(HoldWritesWhile(held.ssl, &hold));
    EXPECT_EQ(SSL_get_error(held.ssl, SSL_do_handshake(held.ssl)), SSL_ERROR_WANT_READ);
    EXPECT_EQ(SSL_get_error(plain.ssl, SSL_do_handshake(plain.ssl)), SSL_ERROR_WANT_READ);
    EXPECT_GT(held.Sent(), 0u);
    // The same hello, give or take its random parts.
    EXPECT_EQ(held.Sent(), plain.Sent());
}

}  // namespace
