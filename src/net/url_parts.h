// URLs: the split of the run's URL into its parts, URLs built from a host and port, and names
// percent-encoded as path segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/result.h"

namespace net {

enum class Scheme { Unknown, Http, Https, Ftp, Ftps, Sftp };

// The protocol families: one Destination class each (an s3:// URL is split by its own rules).
enum class Protocol { Http, Ftp, Sftp, S3 };

// The family of a scheme; none for Unknown.
std::optional<Protocol> ProtocolOf(Scheme scheme);

// The longest part of a URL that splits (the system's path limit, terminator included).
inline constexpr std::size_t kUrlPartLimit = 4096;

struct UrlParts {
    Scheme scheme = Scheme::Unknown;  // any scheme splits; the ones no protocol serves: Unknown
    std::string host;                 // an IPv6 host without its brackets
    uint16_t port = 0;                // the URL's or the scheme's default (80, 443, 21, 990, 22)
    std::string user;                 // percent-decoded; empty when the URL names none
    std::string password;             // percent-decoded; empty when the URL holds none
    // Percent-encoded for http and https (blanks sent as %20), decoded for ftp, ftps and sftp;
    // without the query.
    std::string path;
    std::string query;  // "?x=1" as the path is encoded; empty when there is none
};

// Splits a URL. Fails (InvalidUrl, with libcurl's text or our own) on what is no URL, a URL that
// names no host, a NUL byte, a part of kUrlPartLimit bytes or more, and a login or a raw path
// that decodes to a control byte (CR, LF, NUL among them).
Result<UrlParts> SplitUrl(std::string_view url);

}  // namespace net

// The name as one RFC 3986 path segment: every byte but the unreserved ones (A-Z a-z 0-9
// "-" "." "_" "~") becomes %XX, so "a b#1%.txt" gives "a%20b%231%25.txt".
std::string EscapeUrlSegment(std::string_view name);

// "scheme://host:port", with an IPv6 literal host put back in brackets ("http://[::1]:8080").
std::string ServerUrl(std::string_view scheme, std::string_view host, uint16_t port);
