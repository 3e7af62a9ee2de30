#include "net/tls/tls_resumption.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <vector>

namespace {

// A TLS 1.3 server with a throwaway self-signed certificate, and clients that keep their
// sessions as libcurl 7.88 does (an external cache only), connected through memory pairs.
class Tls13 {
  public:
    Tls13() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
        X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
        X509_sign(certificate, key, EVP_sha256());
        SSL_CTX_use_certificate(server_, certificate);
        SSL_CTX_use_PrivateKey(server_, key);
        X509_free(certificate);
        EVP_PKEY_free(key);
        for (SSL_CTX* context : {server_, client_}) {
            SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
        }
        SSL_CTX_set_session_cache_mode(client_, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
    }
    ~Tls13() {
        SSL_CTX_free(client_);
        SSL_CTX_free(server_);
    }

    // Makes one connection offering session (none: a full handshake), resuming a copy of it
    // when copy is true; returns whether the server resumed it, and the client's session
    // afterwards (its latest ticket read) in *latest, which the caller frees.
    bool Connect(SSL_SESSION* session, bool copy, SSL_SESSION** latest = nullptr) {
        SSL* client = SSL_new(client_);
        SSL* server = SSL_new(server_);
        BIO* clientEnd = nullptr;
        BIO* serverEnd = nullptr;
        BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0);
        SSL_set_bio(client, clientEnd, clientEnd);
        SSL_set_bio(server, serverEnd, serverEnd);
        SSL_set_connect_state(client);
        SSL_set_accept_state(server);
        if (session != nullptr) SSL_set_session(client, session);
        if (copy) ResumeFromCopy(client);
        bool clientDone = false;
        bool serverDone = false;
        for (int round = 0; round < 20 && !(clientDone && serverDone); ++round) {
            clientDone = clientDone || SSL_do_handshake(client) == 1;
            serverDone = serverDone || SSL_do_handshake(server) == 1;
        }
        EXPECT_TRUE(clientDone && serverDone);
        // The server's tickets follow its handshake; a read takes them in.
        char byte;
        SSL_read(client, &byte, 1);
        const bool resumed = SSL_session_reused(client) == 1;
        if (latest != nullptr) *latest = SSL_get1_session(client);
        SSL_shutdown(client);
        SSL_free(client);
        SSL_free(server);
        return resumed;
    }

  private:
    SSL_CTX* server_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX* client_ = SSL_CTX_new(TLS_client_method());
};

TEST(ResumeFromCopy, OneSessionResumesOnEveryConnectionWhereOnceUsedItIsOfferedNoMore) {
    Tls13 tls;
    SSL_SESSION* control = nullptr;
    ASSERT_FALSE(tls.Connect(nullptr, false, &control));
    ASSERT_NE(control, nullptr);
    // copy, whether each of three connections offering the first connection's session resumed
    const struct {
        bool copy;
        std::vector<bool> resumed;
    } cases[] = {
        {true, {true, true, true}},
        // As libcurl does alone: the first resumption marks the session used.
        {false, {true, false, false}},
    };
    for (const auto& c : cases) {
        // A session of its own for each row, as the control connection of a run has.
        SSL_SESSION* session = nullptr;
        tls.Connect(control, true, &session);
        std::vector<bool> resumed;
        for (std::size_t n = 0; n < c.resumed.size(); ++n)
            resumed.push_back(tls.Connect(session, c.copy));
        EXPECT_EQ(resumed, c.resumed) << "copy " << c.copy;
        SSL_SESSION_free(session);
    }
    SSL_SESSION_free(control);
}

}  // namespace
