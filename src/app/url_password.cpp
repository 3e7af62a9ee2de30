#include "app/url_password.h"

#include <cstring>
#include <string_view>

namespace {

// A URL scheme as the split reads one: letters, digits, '+', '-' and '.' (a digit first too).
bool IsScheme(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

void BlankUrlPassword(char* url) {
    const std::string_view text(url);
    const std::size_t schemeEnd = text.find(':');
    if (schemeEnd == std::string_view::npos || !IsScheme(text.substr(0, schemeEnd))) return;
    // The split takes "scheme:/", "scheme://" and "scheme:///" alike before the host.
    std::size_t authorityStart = schemeEnd + 1;
    while (authorityStart < text.size() && text[authorityStart] == '/' &&
           authorityStart - schemeEnd <= 3) {
        ++authorityStart;
    }
    if (authorityStart == schemeEnd + 1) return;
    const std::string_view authority =
        text.substr(authorityStart, text.find_first_of("/?#", authorityStart) - authorityStart);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return;
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return;
    std::memset(url + authorityStart + colon + 1, 0, at - colon - 1);
}
