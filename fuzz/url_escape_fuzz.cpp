// EscapeUrlSegment: any name becomes one path segment of unreserved characters and %XX escapes
// only (no '/', '?', '#', blank or control byte left), which percent-decodes to the name.
#include <string>
#include <string_view>

#include "net/url_parts.h"
#include "property.h"

namespace {

constexpr std::string_view kUnreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr std::string_view kHex = "0123456789ABCDEFabcdef";

int HexValue(char c) { return c <= '9' ? c - '0' : c <= 'F' ? c - 'A' + 10 : c - 'a' + 10; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string segment = EscapeUrlSegment(name);

    std::string decoded;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%') {
            REQUIRE(i + 2 < segment.size() && kHex.find(segment[i + 1]) != std::string_view::npos &&
                    kHex.find(segment[i + 2]) != std::string_view::npos);
            decoded += static_cast<char>(HexValue(segment[i + 1]) * 16 + HexValue(segment[i + 2]));
            i += 2;
        } else {
            REQUIRE(kUnreserved.find(segment[i]) != std::string_view::npos);
            decoded += segment[i];
        }
    }
    REQUIRE(decoded == name);
    if (name.find_first_not_of(kUnreserved) == std::string_view::npos) REQUIRE(segment == name);
    return 0;
}
