// SplitUrl: a URL that splits gives pieces free of the bytes that would end a protocol line, each
// shorter than kUrlPartLimit, and an HTTP path without blanks; a refusal is an invalid URL and
// always leaves an explanation.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>

#include "net/url_parts.h"
#include "property.h"

namespace {

bool HasAny(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string url = input.ConsumeRemainingBytesAsString();
    const net::Result<net::UrlParts> split = net::SplitUrl(url);
    if (!split.Ok()) {
        REQUIRE(split.Fault().kind == net::ErrorKind::InvalidUrl);
        const std::string& explanation = split.Fault().text;
        REQUIRE(explanation.size() > 1 && explanation.back() == '\n');
        return 0;
    }
    const net::UrlParts& parts = split.Value();
    const std::string_view kLineEnds("\r\n\0", 3);
    REQUIRE(!HasAny(parts.host, kLineEnds) && !HasAny(parts.host, " /"));
    REQUIRE(!HasAny(parts.user, kLineEnds) && !HasAny(parts.password, kLineEnds));
    REQUIRE(!HasAny(parts.path, kLineEnds) && !HasAny(parts.query, kLineEnds));
    REQUIRE(parts.query.empty() || parts.query.front() == '?');
    for (const std::string* part :
         {&parts.host, &parts.user, &parts.password, &parts.path, &parts.query}) {
        REQUIRE(part->size() < net::kUrlPartLimit);
    }
    // Over HTTP the path and query go on the request line: no blank may split it.
    if (parts.scheme == net::Scheme::Http || parts.scheme == net::Scheme::Https) {
        REQUIRE(!HasAny(parts.path, " ") && !HasAny(parts.query, " "));
    }
    return 0;
}
