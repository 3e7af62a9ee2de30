#include "net/http/http_head.h"

#include "codec/ascii_case.h"

std::vector<std::string> SplitHeaderLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end != 0) lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::string WithAbsoluteDestination(std::string_view line, std::string_view origin) {
    constexpr std::string_view kName = "Destination:";
    if (line.size() < kName.size() || !EqualsIgnoringAsciiCase(line.substr(0, kName.size()), kName)) {
        return std::string(line);
    }
    std::string_view value = line.substr(kName.size());
    while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
    if (!value.starts_with('/')) return std::string(line);
    std::string absolute(kName);
    absolute += ' ';
    absolute += origin;
    absolute += value;
    return absolute;
}

std::optional<std::string> StatusLineOf(std::string_view headerLine) {
    if (!headerLine.starts_with("HTTP/")) return std::nullopt;
    while (headerLine.ends_with('\n') || headerLine.ends_with('\r')) headerLine.remove_suffix(1);
    std::string line(headerLine);
    line += '\n';
    return line;
}
