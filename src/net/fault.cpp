#include "net/fault.h"

#include <cctype>
#include <utility>

namespace net {

namespace {

std::string WithLineBreak(std::string_view text) {
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    return line;
}

}  // namespace

uint32_t ReplyNumber(std::string_view reply) {
    while (reply.ends_with('\n') || reply.ends_with('\r')) reply.remove_suffix(1);
    std::string_view digits;
    if (reply.starts_with("HTTP/")) {
        const std::size_t blank = reply.find(' ');
        if (blank != std::string_view::npos) digits = reply.substr(blank + 1);
    } else {
        const std::size_t lineStart = reply.rfind('\n');
        digits = reply.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
    }
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (digits.size() < 3 || (digits.size() > 3 && isDigit(digits[3]))) return 0;
    uint32_t number = 0;
    for (const char digit : digits.substr(0, 3)) {
        if (!isDigit(digit)) return 0;
        number = number * 10 + static_cast<uint32_t>(digit - '0');
    }
    return number;
}

Fault Fault::Refusal(std::string_view reply, int64_t retryAfterSeconds) {
    return {ErrorKind::Refused, WithLineBreak(reply), {ReplyNumber(reply), retryAfterSeconds, false}};
}

Fault Fault::Of(ErrorKind kind, std::string_view text) {
    return {kind, WithLineBreak(text), {}};
}

std::string Explanation(const Fault& fault) {
    return fault.kind == ErrorKind::Refused ? "\n" + fault.text + "\n" : fault.text + "\n";
}

}  // namespace net

namespace {

// The failure of the call that is failing now, until its Destination method takes it.
thread_local net::Fault pending;

}  // namespace

void SetServerRefusal(std::string_view reply, int64_t retryAfterSeconds) {
    pending = net::Fault::Refusal(reply, retryAfterSeconds);
}

void SetLoginRefusal(std::string_view reply) {
    pending = net::Fault::Refusal(reply);
    pending.reply.answersLogin = true;
}

void SetLayerError(net::ErrorKind kind, std::string_view text) {
    pending = net::Fault::Of(kind, text);
}

net::Fault TakeFault() { return std::exchange(pending, net::Fault{}); }

bool LastFaultIsRefusal() { return pending.kind == net::ErrorKind::Refused; }
