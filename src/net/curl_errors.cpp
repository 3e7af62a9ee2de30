#include "net/curl_errors.h"

#include "net/internet.h"

namespace {

// The nearest Internet code for a libcurl result; the detail text says the rest.
uint32_t InternetCodeOf(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_LOGIN_DENIED:
            return ERROR_INTERNET_LOGIN_FAILURE;
        // The handshake broke off; a certificate that fails its checks is told apart below.
        case CURLE_SSL_CONNECT_ERROR:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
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
            return ERROR_INTERNET_SECURITY_FAILURE;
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
            return ERROR_INTERNET_CONNECTION_ABORTED;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

const char* DetailOf(CURLcode code, const char* errorBuffer) {
    const bool hasDetail = errorBuffer != nullptr && errorBuffer[0] != '\0';
    return hasDetail ? errorBuffer : curl_easy_strerror(code);
}

}  // namespace

net::Fault CurlFault(CURLcode code, const char* errorBuffer) {
    return net::Fault::Of(KindOfCode(InternetCodeOf(code)), DetailOf(code, errorBuffer));
}

void SetCurlError(CURLcode code, const char* errorBuffer) {
    SetLayerError(InternetCodeOf(code), DetailOf(code, errorBuffer));
}

void SetUrlError(CURLUcode code) {
    SetLayerError(ERROR_INTERNET_INVALID_URL, curl_url_strerror(code));
}
