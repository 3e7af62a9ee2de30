#include "net/http/dav_multistatus.h"

#include <limits>

namespace {

constexpr std::string_view kName = "getcontentlength";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsPrefixCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

// Whether the name at `at` is that of an opening tag: "<name" or "<prefix:name".
bool OpensTag(std::string_view xml, std::size_t at) {
    if (at > 0 && xml[at - 1] == ':') {
        std::size_t start = at - 1;
        while (start > 0 && IsPrefixCharacter(xml[start - 1])) --start;
        return start > 0 && start < at - 1 && xml[start - 1] == '<';
    }
    return at > 0 && xml[at - 1] == '<';
}

// The number that stands between `from` and the next '<', blanks around it allowed.
std::optional<uint64_t> NumberBefore(std::string_view xml, std::size_t from) {
    std::size_t i = from;
    while (i < xml.size() && IsBlank(xml[i])) ++i;
    const std::size_t digits = i;
    uint64_t value = 0;
    for (; i < xml.size() && xml[i] >= '0' && xml[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(xml[i] - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (i == digits) return std::nullopt;
    while (i < xml.size() && IsBlank(xml[i])) ++i;
    if (i >= xml.size() || xml[i] != '<') return std::nullopt;
    return value;
}

}  // namespace

std::optional<uint64_t> MultistatusContentLength(std::string_view xml) {
    for (std::size_t at = xml.find(kName); at != std::string_view::npos;
         at = xml.find(kName, at + 1)) {
        const std::size_t after = at + kName.size();
        if (!OpensTag(xml, at) || after >= xml.size()) continue;
        if (xml[after] != '>' && !IsBlank(xml[after])) continue;  // a longer name
        const std::size_t close = xml.find('>', after);
        if (close == std::string_view::npos) return std::nullopt;
        if (xml[close - 1] == '/') continue;  // an empty element: no value
        if (const auto value = NumberBefore(xml, close + 1)) return value;
    }
    return std::nullopt;
}
