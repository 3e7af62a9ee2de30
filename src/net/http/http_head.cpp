#include "net/http/http_head.h"

std::vector<std::string> SplitHeaderLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end != 0) lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::optional<std::string> StatusLineOf(std::string_view headerLine) {
    if (!headerLine.starts_with("HTTP/")) return std::nullopt;
    while (headerLine.ends_with('\n') || headerLine.ends_with('\r')) headerLine.remove_suffix(1);
    std::string line(headerLine);
    line += '\n';
    return line;
}
