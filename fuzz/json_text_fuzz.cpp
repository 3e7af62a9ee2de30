// AppendJsonString: any bytes become one JSON string literal that is valid UTF-8 with no raw
// control character, and reading it back (each "\udcXX" as the byte XX, as Python's
// surrogateescape does) gives the bytes exactly.
#include <optional>
#include <string>
#include <string_view>

#include "codec/json_text.h"
#include "property.h"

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

// Whether text is well-formed UTF-8 (no overlong form, surrogate or code point past U+10FFFF).
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        if (length == 0 || i + length > text.size()) return false;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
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
