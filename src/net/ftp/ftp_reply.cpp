#include "net/ftp/ftp_reply.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

#include "codec/ascii_case.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The first of reply's lines, blanks around it taken off, for which take returns true.
template <typename Take>
std::optional<std::string_view> FirstLine(std::string_view reply, Take take) {
    while (!reply.empty()) {
        const std::size_t end = std::min(reply.find('\n'), reply.size());
        const std::string_view line = Trimmed(reply.substr(0, end));
        reply.remove_prefix(std::min(end + 1, reply.size()));
        if (!line.empty() && take(line)) return line;
    }
    return std::nullopt;
}

// The decimal number at the start of text, taken off it.
std::optional<uint64_t> TakeNumber(std::string_view& text) {
    uint64_t number = 0;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    return number;
}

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
    return FirstLine(reply,
                     [&](std::string_view line) { return EqualsIgnoringAsciiCase(line, feature); })
        .has_value();
}

std::optional<int64_t> FtpTimeReply(std::string_view reply) {
    if (!reply.starts_with("213 ") || reply.size() < 4 + 14) return std::nullopt;
    const std::string_view digits = reply.substr(4, 14);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::string_view rest = reply.substr(4 + 14);
    if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        const std::size_t fraction = rest.find_first_not_of("0123456789");
        if (fraction == 0) return std::nullopt;
        rest.remove_prefix(fraction == std::string_view::npos ? rest.size() : fraction);
    }
    if (!(rest.empty() || rest == "\n")) return std::nullopt;
    const auto field = [&digits](std::size_t at, std::size_t length) {
        int value = 0;
        for (char c : digits.substr(at, length)) value = value * 10 + (c - '0');
        return value;
    };
    tm utc{};
    utc.tm_year = field(0, 4) - 1900;
    utc.tm_mon = field(4, 2) - 1;
    utc.tm_mday = field(6, 2);
    utc.tm_hour = field(8, 2);
    utc.tm_min = field(10, 2);
    utc.tm_sec = field(12, 2);
    const tm asked = utc;
    const time_t seconds = timegm(&utc);
    // timegm carries a day 32 into the next month: only a time it keeps as written is real.
    if (seconds == -1 || utc.tm_mon != asked.tm_mon || utc.tm_mday != asked.tm_mday ||
        utc.tm_hour != asked.tm_hour || utc.tm_min != asked.tm_min || utc.tm_sec != asked.tm_sec) {
        return std::nullopt;
    }
    return static_cast<int64_t>(seconds);
}

std::string FtpTimeText(int64_t seconds) {
    const time_t moment = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&moment, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
    return text;
}

std::optional<uint64_t> FtpSizeReply(std::string_view reply) {
    if (!reply.starts_with("213 ")) return std::nullopt;
    reply.remove_prefix(4);
    // Decimal digits only, every 64-bit count; a longer one is out of range, not cut.
    const std::optional<uint64_t> size = TakeNumber(reply);
    if (!size || !(reply.empty() || reply[0] == '\n' || reply[0] == ' ')) return std::nullopt;
    return size;
}

FtpSha256Offer FtpHashOffer(std::string_view featReply) {
    const std::optional<std::string_view> line = FirstLine(featReply, [](std::string_view text) {
        return text.size() > 5 && EqualsIgnoringAsciiCase(text.substr(0, 5), "HASH ");
    });
    if (!line) return FtpSha256Offer::None;
    std::string_view names = line->substr(5);
    while (!names.empty()) {
        const std::size_t end = std::min(names.find(';'), names.size());
        std::string_view name = Trimmed(names.substr(0, end));
        names.remove_prefix(std::min(end + 1, names.size()));
        const bool current = name.ends_with('*');
        if (current) name.remove_suffix(1);
        if (EqualsIgnoringAsciiCase(Trimmed(name), "SHA-256")) {
            return current ? FtpSha256Offer::Current : FtpSha256Offer::Offered;
        }
    }
    return FtpSha256Offer::None;
}

std::optional<std::string> FtpSha256Reply(std::string_view reply) {
    if (reply.ends_with('\n')) reply.remove_suffix(1);
    const std::size_t lastLine = reply.rfind('\n');
    if (lastLine != std::string_view::npos) {
        if (!reply.starts_with("213-")) return std::nullopt;
        reply.remove_prefix(lastLine + 1);
    }
    if (reply.find('\r') != std::string_view::npos) return std::nullopt;
    constexpr std::string_view kStart = "213 SHA-256 0-";
    if (!EqualsIgnoringAsciiCase(reply.substr(0, kStart.size()), kStart)) return std::nullopt;
    reply.remove_prefix(kStart.size());
    if (!TakeNumber(reply) || !reply.starts_with(' ')) return std::nullopt;
    reply.remove_prefix(1);
    constexpr std::size_t kDigits = 64;
    if (reply.size() < kDigits + 2 || reply[kDigits] != ' ') return std::nullopt;
    std::string digest(reply.substr(0, kDigits));
    for (char& c : digest) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        c = AsciiLower(c);
    }
    return digest;
}
