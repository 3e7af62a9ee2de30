#include "net/url_parts.h"

#include <curl/curl.h>

#include <climits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "net/curl_errors.h"

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

net::Scheme SchemeOf(std::string_view scheme) {
    if (scheme == "ftp") return net::Scheme::Ftp;
    if (scheme == "http") return net::Scheme::Http;
    if (scheme == "https") return net::Scheme::Https;
    if (scheme == "sftp") return net::Scheme::Sftp;
    if (scheme == "ftps") return net::Scheme::Ftps;
    return net::Scheme::Unknown;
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

// A part longer than the paths of the run may be fails the split, whole, never cut.
bool FitsLimit(const std::string& value, const char* what) {
    if (value.size() < net::kUrlPartLimit) return true;
    SetLayerError(net::ErrorKind::InvalidUrl, std::string("The URL's ") + what + " (" +
                                                  std::to_string(value.size()) +
                                                  " bytes) is too long for its " +
                                                  std::to_string(net::kUrlPartLimit) +
                                                  "-byte buffer");
    return false;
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

namespace net {

namespace {

bool Split(std::string_view url, UrlParts& parts) {
    const std::string text(url);
    if (text.find('\0') != std::string::npos) {
        SetLayerError(net::ErrorKind::InvalidUrl, "The URL holds a NUL byte");
        return false;
    }

    if (NamesNoHost(text)) {
        SetLayerError(net::ErrorKind::InvalidUrl, "The URL names no host");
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
    const Scheme number = SchemeOf(*scheme);

    // FTP, FTPS and SFTP paths are raw bytes: decoded here. libcurl refuses a decoded path holding
    // control bytes (CR, LF, NUL among them), so none can reach an FTP command line.
    const bool rawPath =
        number == Scheme::Ftp || number == Scheme::Ftps || number == Scheme::Sftp;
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
    if (!rawPath) {
        urlPath = EncodeBlanks(urlPath);
        extraInfo = EncodeBlanks(extraInfo);
    }
    if (!FitsLimit(hostName, "host name") || !FitsLimit(*user, "user name") ||
        !FitsLimit(*password, "password") || !FitsLimit(urlPath, "path") ||
        !FitsLimit(extraInfo, "query")) {
        return false;
    }
    parts.scheme = number;
    parts.host = std::move(hostName);
    parts.port = port->empty() ? 0 : static_cast<uint16_t>(std::stoul(*port));
    parts.user = *user;
    parts.password = *password;
    parts.path = std::move(urlPath);
    parts.query = std::move(extraInfo);
    return true;
}

}  // namespace

Result<UrlParts> SplitUrl(std::string_view url) {
    UrlParts parts;
    if (!Split(url, parts)) return TakeFault();
    return parts;
}

std::optional<Protocol> ProtocolOf(Scheme scheme) {
    switch (scheme) {
        case Scheme::Http:
        case Scheme::Https:
            return Protocol::Http;
        case Scheme::Ftp:
        case Scheme::Ftps:
            return Protocol::Ftp;
        case Scheme::Sftp:
            return Protocol::Sftp;
        case Scheme::Unknown:
            break;
    }
    return std::nullopt;
}

}  // namespace net

std::string EscapeUrlSegment(std::string_view name) {
    // curl_easy_escape reads a length of 0 as "up to the terminator", which a view lacks.
    if (name.empty()) return {};
    if (name.size() > INT_MAX) throw std::length_error("name too long to escape");
    char* text = curl_easy_escape(nullptr, name.data(), static_cast<int>(name.size()));
    if (text == nullptr) throw std::bad_alloc();
    std::string escaped(text);
    curl_free(text);
    return escaped;
}
