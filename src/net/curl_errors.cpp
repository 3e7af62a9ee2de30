#include "net/curl_errors.h"

namespace {

// The kind of fault a libcurl result is; the detail text says the rest.
net::ErrorKind KindOf(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return net::ErrorKind::InvalidUrl;
        case CURLE_URL_MALFORMAT:
            return net::ErrorKind::InvalidUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return net::ErrorKind::NameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return net::ErrorKind::CannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return net::ErrorKind::TimedOut;
        case CURLE_LOGIN_DENIED:
            return net::ErrorKind::LoginRefused;
        // The handshake broke off; a certificate that fails its checks is told apart below.
        case CURLE_SSL_CONNECT_ERROR:
            return net::ErrorKind::HandshakeCut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return net::ErrorKind::Security;
        case CURLE_SEND_ERROR:
        // A kept connection that the server had closed: libcurl would send the body again,
        // which a pushed body cannot be.
        case CURLE_SEND_FAIL_REWIND:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_UPLOAD_FAILED:
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_HTTP2:
            return net::ErrorKind::ConnectionLost;
        default:
            return net::ErrorKind::Internal;
    }
}

const char* DetailOf(CURLcode code, const char* errorBuffer) {
    const bool hasDetail = errorBuffer != nullptr && errorBuffer[0] != '\0';
    return hasDetail ? errorBuffer : curl_easy_strerror(code);
}

}  // namespace

net::Fault CurlFault(CURLcode code, const char* errorBuffer) {
    return net::Fault::Of(KindOf(code), DetailOf(code, errorBuffer));
}

void SetCurlError(CURLcode code, const char* errorBuffer) {
    SetLayerError(KindOf(code), DetailOf(code, errorBuffer));
}

void SetUrlError(CURLUcode code) {
    SetLayerError(net::ErrorKind::InvalidUrl, curl_url_strerror(code));
}
