// FTP reply gathering: whatever the server sends, the gathered text is the latest reply alone
// (only its last line may end a reply), made of the received lines in order; lines given one at
// a time or all at once gather the same reply; the code is that of the ending line. A SIZE
// reply gives a size only as "213 N", and every 64-bit N comes back; FEAT finds a feature on a
// line of its own in any case and padding, and never one the reply does not hold; it offers
// SHA-256 only when it names it; a HASH reply gives only a digest it holds, and every one.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "net/ftp/ftp_reply.h"
#include "property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view received(reinterpret_cast<const char*>(data), size);

    std::string whole;
    bool wholeEnded = false;
    AddFtpReplyLines(whole, wholeEnded, received);

    // Line by line, as libcurl's trace delivers them; and the received lines as gathered text.
    std::string reply;
    bool ended = false;
    std::string lines;
    for (std::string_view rest = received; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view piece =
            rest.substr(0, end == std::string_view::npos ? end : end + 1);
        AddFtpReplyLines(reply, ended, piece);
        std::string_view line = piece.substr(0, piece.find('\n'));
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.append(line);
        lines += '\n';
        rest.remove_prefix(piece.size());
    }
    REQUIRE(reply == whole && ended == wholeEnded);

    // A suffix of the received lines that starts at a line's start.
    REQUIRE(lines.ends_with(reply));
    REQUIRE(reply.size() == lines.size() || reply.empty() ||
            lines[lines.size() - reply.size() - 1] == '\n');
    REQUIRE(reply.empty() == received.empty());
    REQUIRE(reply.empty() || reply.back() == '\n');

    // No line but the last ends a reply, and the last one ends it exactly when ended says so.
    std::string_view text(reply);
    std::string_view last;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        REQUIRE(last.data() == nullptr || !EndsFtpReply(last));
        last = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    REQUIRE(ended == (!reply.empty() && EndsFtpReply(last)));
    const int code = FtpReplyCode(reply);
    if (ended) {
        REQUIRE(code == (last[0] - '0') * 100 + (last[1] - '0') * 10 + (last[2] - '0'));
    } else {
        REQUIRE(code == 0);
    }

    if (const auto size = FtpSizeReply(reply)) {
        REQUIRE(reply.starts_with("213 "));
        uint64_t value = 0;
        const char* digits = reply.data() + 4;
        const auto [end, error] = std::from_chars(digits, reply.data() + reply.size(), value);
        REQUIRE(error == std::errc() && value == *size && end > digits &&
                (*end == '\n' || *end == ' '));
    }
    uint64_t number = 0;
    std::memcpy(&number, data, std::min(size, sizeof number));
    REQUIRE(FtpSizeReply("213 " + std::to_string(number) + "\n") == number);

    constexpr std::string_view kFeature = "REST STREAM";
    std::string upper(reply);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    if (FtpFeatureListed(reply, kFeature)) REQUIRE(upper.find(kFeature) != std::string::npos);
    REQUIRE(FtpFeatureListed("211-Features:\n" + reply + " \tRest stream \r\n211 End\n", kFeature));

    // SHA-256 is offered only by a reply that names it; a first HASH line naming it decides.
    if (FtpHashOffer(reply) != FtpSha256Offer::None) {
        REQUIRE(upper.find("HASH") != std::string::npos &&
                upper.find("SHA-256") != std::string::npos);
    }
    REQUIRE(FtpHashOffer("211-Features:\n hash MD5;sha-256 *\n" + reply) ==
            FtpSha256Offer::Current);
    REQUIRE(FtpHashOffer("211-Features:\n HASH SHA-256;MD5*\n" + reply) == FtpSha256Offer::Offered);

    // A HASH reply gives 64 lower-case hex digits, its last line's own, from a reply of one line
    // or a 213 reply of several; the input's bytes as a digest come back as they were, in one
    // line or after a first one.
    if (const auto digest = FtpSha256Reply(reply)) {
        REQUIRE(digest->size() == 64 &&
                digest->find_first_not_of("0123456789abcdef") == std::string::npos);
        std::string lower(reply);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        if (lower.ends_with('\n')) lower.pop_back();
        const std::size_t lastLine = lower.rfind('\n');
        const std::string last = lower.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        REQUIRE(last.starts_with("213 sha-256 0-") && last.find(*digest) != std::string::npos);
        REQUIRE(lastLine == std::string::npos || lower.starts_with("213-"));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned char byte = i < size ? data[i] : 0;
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    const std::string line = "213 SHA-256 0-" + std::to_string(number) + " " + hex + " /a\n";
    REQUIRE(FtpSha256Reply(line) == hex);
    REQUIRE(FtpSha256Reply("213-Computing SHA-256 digest\n" + line) == hex);
    return 0;
}
