// AppendJsonString: any bytes become one JSON string literal that is valid UTF-8 with no raw
// control character, and reading it back (each "\udcXX" as the byte XX, as Python's
// surrogateescape does) gives the bytes exactly.
#include <optional>
#include <string>
#include <string_view>

#include "codec/json_text.h"
#include "property.h"
#include "utf8_check.h"

namespace {

// The value of four hex digits at text[at], or nothing.
std::optional<unsigned> Hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// Reads a JSON string literal back into bytes; nothing when it is not one.
std::optional<std::string> ReadBack(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
    const std::string_view body = literal.substr(1, literal.size() - 2);
    std::string bytes;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (c < 0x20 || c == '"') return std::nullopt;
        if (c != '\\') {
            bytes += body[i];
            continue;
        }
        if (++i >= body.size()) return std::nullopt;
        switch (body[i]) {
            case '"':
                bytes += '"';
                break;
            case '\\':
                bytes += '\\';
                break;
            case '/':
                bytes += '/';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'u': {
                const auto value = Hex4(body, i + 1);
                // An escape is either a character below U+0080 or a stand-in for one byte.
                if (!value || (*value >= 0x80 && (*value < 0xDC80 || *value > 0xDCFF))) {
                    return std::nullopt;
                }
                bytes += static_cast<char>(*value & 0xFF);
                i += 4;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string out = "prefix";
    AppendJsonString(out, bytes);
    REQUIRE(out.starts_with("prefix"));
    const std::string_view literal = std::string_view(out).substr(6);
    REQUIRE(IsUtf8(literal));
    REQUIRE(literal.find('\x7f') == std::string_view::npos);
    REQUIRE(ReadBack(literal) == std::string(bytes));
    return 0;
}
