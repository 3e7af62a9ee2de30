#include "net/url_parts.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <optional>

#include "net/curl_errors.h"
#include "net/internet.h"

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

int SchemeNumber(std::string_view scheme) {
    if (scheme == "ftp") return INTERNET_SCHEME_FTP;
    if (scheme == "http") return INTERNET_SCHEME_HTTP;
    if (scheme == "https") return INTERNET_SCHEME_HTTPS;
    if (scheme == "sftp") return INTERNET_SCHEME_SFTP;
    if (scheme == "ftps") return INTERNET_SCHEME_FTPS;
    return INTERNET_SCHEME_UNKNOWN;
}

// One part of the URL; an absent part (CURLUE_NO_QUERY and the like) gives an empty text.
// Anything else fails with libcurl's text.
std::optional<std::string> GetPart(CURLU* url, CURLUPart part, unsigned flags, CURLUcode absent) {
    char* text = nullptr;
    const CURLUcode code = curl_url_get(url, part, &text, flags);
    if (code != CURLUE_OK && code == absent) return std::string();
    if (code != CURLUE_OK) {
        SetUrlError(code);
        return std::nullopt;
    }
    std::string value(text);
    curl_free(text);
    return value;
}

// Blanks, which the URL may hold, are sent as %20.
std::string EncodeBlanks(std::string_view text) {
    std::string encoded;
    for (char c : text) {
        if (c == ' ') {
            encoded += "%20";
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// Copies value into the caller's buffer of capacity bytes; never cut: a value that does not fit
// fails the split. A null buffer means that piece was not asked for.
bool CopyPart(const std::string& value, const char* what, char* buffer, uint32_t& capacity) {
    if (buffer == nullptr) return true;
    if (value.size() >= capacity) {
        SetLayerError(ERROR_INTERNET_INVALID_URL, std::string("The URL's ") + what + " (" +
                                                      std::to_string(value.size()) +
                                                      " bytes) is too long for its " +
                                                      std::to_string(capacity) + "-byte buffer");
        return false;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    capacity = static_cast<uint32_t>(value.size());
    return true;
}

// Whether the URL's authority (between "scheme://" and the path) names no host, as in
// "http:///in/" or "http://user@:8080/": libcurl would take the first path element for the host.
bool NamesNoHost(std::string_view url) {
    const std::size_t slashes = url.find("://");
    if (slashes == std::string_view::npos || url.find_first_of("/?#") < slashes) return false;
    std::string_view authority = url.substr(slashes + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    return authority.empty() || authority.front() == ':';
}

}  // namespace

std::string ServerUrl(std::string_view scheme, std::string_view host, uint16_t port) {
    std::string url(scheme);
    url += "://";
    if (host.find(':') != std::string_view::npos) {
        url += '[';
        url += host;
        url += ']';
    } else {
        url += host;
    }
    url += ':';
    url += std::to_string(port);
    return url;
}

bool InternetCrackUrlA(const char* url, uint32_t urlLength, uint32_t /*flags*/,
                       URL_COMPONENTSA* components) {
    if (url == nullptr || components == nullptr) {
        SetLayerError(ERROR_INTERNET_INVALID_URL, "No URL was given");
        return false;
    }
    const std::string text = urlLength == 0 ? std::string(url) : std::string(url, urlLength);
    if (text.find('\0') != std::string::npos) {
        SetLayerError(ERROR_INTERNET_INVALID_URL, "The URL holds a NUL byte");
        return false;
    }

    if (NamesNoHost(text)) {
        SetLayerError(ERROR_INTERNET_INVALID_URL, "The URL names no host");
        return false;
    }

    UrlHandle handle(curl_url(), &curl_url_cleanup);
    if (!handle) {
        SetUrlError(CURLUE_OUT_OF_MEMORY);
        return false;
    }
    // Any scheme splits, so that the caller can refuse the ones it does not serve.
    const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                                        CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
    if (code != CURLUE_OK) {
        SetUrlError(code);
        return false;
    }

    const auto scheme = GetPart(handle.get(), CURLUPART_SCHEME, 0, CURLUE_NO_SCHEME);
    const auto host =
        scheme ? GetPart(handle.get(), CURLUPART_HOST, 0, CURLUE_NO_HOST) : std::nullopt;
    const auto port =
        host ? GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, CURLUE_NO_PORT)
             : std::nullopt;
    if (!port) return false;
    const int number = SchemeNumber(*scheme);

    // FTP, FTPS and SFTP paths are raw bytes: decoded here. libcurl refuses a decoded path holding
    // control bytes (CR, LF, NUL among them), so none can reach an FTP command line.
    const bool rawPath = number == INTERNET_SCHEME_FTP || number == INTERNET_SCHEME_FTPS ||
                         number == INTERNET_SCHEME_SFTP;
    const unsigned pathFlags = rawPath ? CURLU_URLDECODE : 0;
    const auto path = GetPart(handle.get(), CURLUPART_PATH, pathFlags, CURLUE_OK);
    const auto query =
        path ? GetPart(handle.get(), CURLUPART_QUERY, 0, CURLUE_NO_QUERY) : std::nullopt;
    // The login is percent-decoded; libcurl refuses one that decodes to a control byte.
    const auto user = query ? GetPart(handle.get(), CURLUPART_USER, CURLU_URLDECODE, CURLUE_NO_USER)
                            : std::nullopt;
    const auto password =
        user ? GetPart(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE, CURLUE_NO_PASSWORD)
             : std::nullopt;
    if (!password) return false;

    std::string hostName = *host;
    if (hostName.size() >= 2 && hostName.front() == '[' && hostName.back() == ']') {
        hostName = hostName.substr(1, hostName.size() - 2);
    }
    std::string urlPath = *path;
    std::string extraInfo = query->empty() ? std::string() : "?" + *query;
    if (components->lpszExtraInfo == nullptr) urlPath += extraInfo;
    if (!rawPath) {
        urlPath = EncodeBlanks(urlPath);
        extraInfo = EncodeBlanks(extraInfo);
    }

    uint32_t hostCapacity = components->dwHostNameLength;
    uint32_t userCapacity = components->dwUserNameLength;
    uint32_t passwordCapacity = components->dwPasswordLength;
    uint32_t pathCapacity = components->dwUrlPathLength;
    uint32_t extraCapacity = components->dwExtraInfoLength;
    if (!CopyPart(hostName, "host name", components->lpszHostName, hostCapacity) ||
        !CopyPart(*user, "user name", components->lpszUserName, userCapacity) ||
        !CopyPart(*password, "password", components->lpszPassword, passwordCapacity) ||
        !CopyPart(urlPath, "path", components->lpszUrlPath, pathCapacity) ||
        !CopyPart(extraInfo, "query", components->lpszExtraInfo, extraCapacity)) {
        return false;
    }
    components->dwHostNameLength = hostCapacity;
    components->dwUserNameLength = userCapacity;
    components->dwPasswordLength = passwordCapacity;
    components->dwUrlPathLength = pathCapacity;
    components->dwExtraInfoLength = extraCapacity;
    components->nScheme = number;
    components->nPort = port->empty() ? 0 : static_cast<uint16_t>(std::stoul(*port));
    return true;
}
