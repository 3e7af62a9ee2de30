#include "codec/base64.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The room the encoder asks for: the token, two characters for every 76-character line it would
// have in line-broken form, and two more. The token itself is written without line breaks.
std::size_t RequiredCapacity(std::size_t n) {
    const std::size_t r0 = 4 * n / 3 + n % 3;
    return 4 * ((n + 2) / 3) + 2 * (r0 / 76) + 2;
}

// The 6-bit value of an alphabet character, or -1 for any other byte.
int SixBitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool EncodeBase64(const unsigned char* bytes, std::size_t count, char* output,
                  std::size_t* capacity) {
    if (RequiredCapacity(count) > *capacity) return false;
    char* out = output;
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        *out++ = kAlphabet[group >> 18 & 63];
        *out++ = kAlphabet[group >> 12 & 63];
        *out++ = kAlphabet[group >> 6 & 63];
        *out++ = kAlphabet[group & 63];
    }
    if (const std::size_t rest = count - i; rest > 0) {
        const unsigned group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        *out++ = kAlphabet[group >> 18 & 63];
        *out++ = kAlphabet[group >> 12 & 63];
        *out++ = rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    *capacity = static_cast<std::size_t>(out - output);
    return true;
}

bool Base64Decode(const char* input, std::size_t length, unsigned char* output,
                  std::size_t* capacity) {
    if (input == nullptr || capacity == nullptr) return false;
    bool storing = output != nullptr;
    std::size_t count = 0;
    uint32_t bits = 0;
    unsigned characters = 0;
    // Stores (while the group fits) and counts the whole bytes of the group collected so far.
    const auto endGroup = [&] {
        const unsigned bytes = characters * 6 / 8;
        if (storing && count + bytes > *capacity) storing = false;
        for (unsigned i = 0; storing && i < bytes; ++i) {
            output[count + i] = static_cast<unsigned char>(bits >> (6 * characters - 8 * (i + 1)));
        }
        count += bytes;
        bits = 0;
        characters = 0;
    };
    for (std::size_t i = 0; i < length; ++i) {
        const int value = SixBitValue(input[i]);
        if (value < 0) continue;
        bits = bits << 6 | static_cast<uint32_t>(value);
        if (++characters == 4) endGroup();
    }
    if (characters > 0) endGroup();
    *capacity = count;
    return storing;
}
