#include "transfer/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The room the encoder asks for: the token, two characters for every 76-character line it would
// have in line-broken form, and two more. The token itself is written without line breaks.
std::size_t RequiredCapacity(std::size_t n) {
    const std::size_t r0 = 4 * n / 3 + n % 3;
    return 4 * ((n + 2) / 3) + 2 * (r0 / 76) + 2;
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
