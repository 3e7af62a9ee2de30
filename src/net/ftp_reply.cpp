#include "net/ftp_reply.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool EndsFtpReply(std::string_view line) {
    return line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
           (line.size() == 3 || line[3] == ' ');
}

void AddFtpReplyLines(std::string& reply, bool& ended, std::string_view received) {
    while (!received.empty()) {
        const std::size_t end = received.find('\n');
        std::string_view line = received.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (ended) reply.clear();
        reply.append(line);
        reply += '\n';
        ended = EndsFtpReply(line);
        received.remove_prefix(end == std::string_view::npos ? received.size() : end + 1);
    }
}

int FtpReplyCode(std::string_view reply) {
    if (reply.ends_with('\n')) reply.remove_suffix(1);
    const std::size_t start = reply.rfind('\n');
    const std::string_view line = reply.substr(start == std::string_view::npos ? 0 : start + 1);
    if (!EndsFtpReply(line)) return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool FtpFeatureListed(std::string_view reply, std::string_view feature) {
    const auto upper = [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    };
    while (!reply.empty()) {
        const std::size_t end = std::min(reply.find('\n'), reply.size());
        std::string_view line = reply.substr(0, end);
        reply.remove_prefix(std::min(end + 1, reply.size()));
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.size() == feature.size() &&
            std::equal(line.begin(), line.end(), feature.begin(),
                       [&](char a, char b) { return upper(a) == b; })) {
            return true;
        }
    }
    return false;
}

std::optional<uint64_t> FtpSizeReply(std::string_view reply) {
    if (!reply.starts_with("213 ")) return std::nullopt;
    reply.remove_prefix(4);
    // Decimal digits only, every 64-bit count; a longer one is out of range, not cut.
    uint64_t size = 0;
    const char* const end = reply.data() + reply.size();
    const auto [next, error] = std::from_chars(reply.data(), end, size);
    if (error != std::errc() || (next != end && *next != '\n' && *next != ' ')) {
        return std::nullopt;
    }
    return size;
}
