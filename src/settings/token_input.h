// The input of sendrix-token: the login on the first line of standard input and the password on
// the second, read without a prompt.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// The most bytes read. The two lines of any login and password that fit a token take at most
// 2049 bytes, so an input whose first two lines do not end within this size is too long.
inline constexpr std::size_t kTokenInputLimit = 4096;

// Reads from the descriptor into buffer until the end of the input, the second "\n" (so a
// terminal needs no end-of-file after two lines) or a full buffer, retrying interrupted reads.
// Returns the bytes read, or nothing with errno set on a read error.
std::optional<std::size_t> ReadTokenInput(int descriptor, std::span<unsigned char> buffer);

// The two texts of the input, or why the input cannot make a token.
struct TokenInput {
    std::string_view login;
    std::string_view password;
    std::string_view error;  // empty when login and password can make a token
};

// Splits input into its first two lines. A line ends at "\n" or "\r\n", neither being part of
// the text, or at the end of the input; lines after the second are ignored. The error tells of
// a missing line, a NUL byte or a lone CR in a text, or texts too long to fit a token once
// encrypted.
TokenInput ParseTokenInput(std::string_view input);
