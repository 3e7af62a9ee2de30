#include "net/ftp_reply.h"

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
