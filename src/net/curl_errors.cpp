#include "net/curl_errors.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "net/internet.h"
#include "net/internet_handle.h"
#include "posix/last_error.h"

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
        case CURLE_SSL_CONNECT_ERROR:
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

std::string WithLineBreak(std::string_view text) {
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    return line;
}

}  // namespace

void SetCurlError(CURLcode code, const char* errorBuffer) {
    const bool hasDetail = errorBuffer != nullptr && errorBuffer[0] != '\0';
    SetLastError(InternetCodeOf(code),
                 WithLineBreak(hasDetail ? errorBuffer : curl_easy_strerror(code)));
}

void SetUrlError(CURLUcode code) {
    SetLastError(ERROR_INTERNET_INVALID_URL, WithLineBreak(curl_url_strerror(code)));
}

void SetServerRefusal(std::string_view reply) {
    SetLastError(ERROR_INTERNET_EXTENDED_ERROR, WithLineBreak(reply));
}

void SetLayerError(uint32_t code, std::string_view text) {
    SetLastError(code, WithLineBreak(text));
}

bool InternetGetLastResponseInfoA(uint32_t* error, char* buffer, uint32_t* length) {
    // Only a refusal carries a server reply; any other last error is left as it is.
    if (GetLastError() != ERROR_INTERNET_EXTENDED_ERROR) return false;
    const std::string reply = LastErrorText();
    if (error != nullptr) *error = ERROR_INTERNET_EXTENDED_ERROR;
    if (buffer == nullptr || length == nullptr || reply.size() >= *length) {
        SetLastError(ENOBUFS);
        return false;
    }
    std::memcpy(buffer, reply.c_str(), reply.size() + 1);
    *length = static_cast<uint32_t>(reply.size());
    return true;
}

void ReportIncorrectHandle() {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE,
                 "The handle is missing or of the wrong kind for this call\n");
}
