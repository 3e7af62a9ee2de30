#include "settings/token_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "settings/credentials_cipher.h"

namespace {

// The next line of text from position at, without its line break; at moves past the break.
// Nothing when no byte is left.
std::optional<std::string_view> NextLine(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return std::nullopt;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    at = end + 1;
    return line;
}

TokenInput Refused(std::string_view reason) {
    TokenInput refused;
    refused.error = reason;
    return refused;
}

}  // namespace

std::optional<std::size_t> ReadTokenInput(int descriptor, std::span<unsigned char> buffer) {
    std::size_t filled = 0;
    int lineBreaks = 0;
    while (filled < buffer.size() && lineBreaks < 2) {
        const ssize_t got = read(descriptor, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        lineBreaks += static_cast<int>(
            std::count(buffer.begin() + filled, buffer.begin() + filled + got, '\n'));
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

TokenInput ParseTokenInput(std::string_view input) {
    constexpr std::string_view kTooLong =
        "the login and the password are too long for a token (2045 bytes together at most)";
    static_assert(kCredentialsTextLimit == 2045, "the message above names the limit");
    std::size_t at = 0;
    const auto login = NextLine(input, at);
    if (!login) return Refused("the login line is missing");
    if (login->size() > kCredentialsTextLimit) return Refused(kTooLong);
    const auto password = NextLine(input, at);
    if (!password) return Refused("the password line is missing");
    if (login->size() + password->size() > kCredentialsTextLimit) return Refused(kTooLong);
    if (login->find('\0') != std::string_view::npos ||
        password->find('\0') != std::string_view::npos) {
        return Refused("the login or the password holds a NUL byte");
    }
    // A CR left inside a line (a lone one, not the CR of a CR LF line end) would end a protocol
    // line and start another when the token is used.
    if (login->find('\r') != std::string_view::npos ||
        password->find('\r') != std::string_view::npos) {
        return Refused("the login or the password holds a carriage return");
    }
    TokenInput result;
    result.login = *login;
    result.password = *password;
    return result;
}
