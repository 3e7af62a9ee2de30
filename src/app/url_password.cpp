#include "app/url_password.h"

#include <cstring>
#include <string_view>

void BlankUrlPassword(char* url) {
    const std::string_view text(url);
    const std::size_t start = text.find("://");
    if (start == std::string_view::npos) return;
    const std::size_t authorityStart = start + 3;
    const std::string_view authority =
        text.substr(authorityStart, text.find_first_of("/?#", authorityStart) - authorityStart);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return;
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return;
    std::memset(url + authorityStart + colon + 1, 0, at - colon - 1);
}
