// The canonical request of an S3 signature: a path's encoding holds only unreserved bytes, '/'
// and upper-case %XX, and decodes back to the path's very bytes; the query comes out sorted (by
// encoded name, then value) and the same whatever order its parameters were given in, every
// parameter with its '='; the request has one line per distinct header between the query and
// the signed names, and those names are the headers' own, lower-cased and sorted.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/s3/sigv4.h"
#include "property.h"

namespace {

using net::s3::EncodeUri;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes an encoding stands for; checks that it has the form it must have.
std::string Decoded(std::string_view encoded, bool slashKept) {
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            REQUIRE(i + 2 < encoded.size());
            const int high = HexValue(encoded[i + 1]);
            const int low = HexValue(encoded[i + 2]);
            REQUIRE(high >= 0 && low >= 0);
            const char byte = static_cast<char>(high * 16 + low);
            // An unreserved byte (or a kept '/') is never encoded.
            REQUIRE(EncodeUri(std::string_view(&byte, 1), slashKept).size() == 3);
            bytes += byte;
            i += 2;
        } else {
            REQUIRE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~' || (slashKept && c == '/'));
            bytes += c;
        }
    }
    return bytes;
}

// Splits the input at NUL bytes into pieces.
std::vector<std::string> Pieces(std::string_view input) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t end = input.find('\0');
        pieces.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) return pieces;
        input.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const bool slashKept : {true, false}) {
        REQUIRE(Decoded(EncodeUri(input, slashKept), slashKept) == input);
    }

    // The first piece is the path, then name and value pairs of the query, then header values.
    const std::vector<std::string> pieces = Pieces(input);
    net::s3::RequestToSign request;
    request.method = "PUT";
    request.path = pieces[0];
    std::size_t at = 1;
    for (; at + 1 < pieces.size() && request.query.size() < 8; at += 2) {
        request.query.push_back({pieces[at], pieces[at + 1]});
    }
    request.headers = {{"Host", "h"}, {"x-amz-date", "20150830T123600Z"}};
    for (int n = 0; at < pieces.size(); ++at, ++n) {
        std::string value = pieces[at];
        std::replace(value.begin(), value.end(), '\n', ' ');
        request.headers.push_back({n % 2 == 0 ? "X-Amz-Meta-A" : "x-amz-meta-b", value});
    }
    request.payloadHash = std::string(net::s3::kEmptyPayloadHash);

    const std::string query = net::s3::CanonicalQuery(request.query);
    std::vector<net::s3::QueryParameter> reversed(request.query.rbegin(), request.query.rend());
    REQUIRE(net::s3::CanonicalQuery(reversed) == query);
    // Sorted by name, then by value (not as whole "name=value" texts).
    std::vector<std::pair<std::string_view, std::string_view>> parameters;
    for (std::string_view rest = query; !request.query.empty();) {
        const std::size_t amp = rest.find('&');
        const std::string_view parameter = rest.substr(0, amp);
        const std::size_t equals = parameter.find('=');
        REQUIRE(equals != std::string_view::npos);
        Decoded(parameter.substr(0, equals), false);
        Decoded(parameter.substr(equals + 1), false);
        parameters.emplace_back(parameter.substr(0, equals), parameter.substr(equals + 1));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    REQUIRE(parameters.size() == request.query.size());
    REQUIRE(std::is_sorted(parameters.begin(), parameters.end()));

    const std::string canonical = net::s3::CanonicalRequest(request);
    std::vector<std::string_view> lines;
    for (std::string_view rest = canonical;;) {
        const std::size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    const bool hasA = request.headers.size() > 2;
    const bool hasB = request.headers.size() > 3;
    const std::size_t headerLines = 2 + hasA + hasB;
    REQUIRE(lines.size() == 3 + headerLines + 3);
    REQUIRE(lines[0] == "PUT");
    REQUIRE(Decoded(lines[1], true) == (request.path.empty() ? "/" : request.path));
    REQUIRE(lines[2] == query);
    REQUIRE(lines[3] == "host:h");
    REQUIRE(lines[3 + headerLines] == "");
    const std::string names = std::string("host;x-amz-date") + (hasA ? ";x-amz-meta-a" : "") +
                              (hasB ? ";x-amz-meta-b" : "");
    REQUIRE(lines[4 + headerLines] == names);
    REQUIRE(lines[5 + headerLines] == net::s3::kEmptyPayloadHash);
    return 0;
}
