#include "console/control_bytes.h"

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

}  // namespace

std::string EscapeControlBytes(std::string_view text, std::string_view kept) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            AppendEscaped(out, byte);
            AppendEscaped(out, next);
            ++i;
        } else if (IsControl(byte) && kept.find(text[i]) == std::string_view::npos) {
            AppendEscaped(out, byte);
        } else {
            out += text[i];
        }
    }
    return out;
}
