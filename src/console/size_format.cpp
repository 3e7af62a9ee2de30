#include "console/size_format.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// One unit per division by 1024; 2^64 - 1 needs six divisions, so "EB" is the last.
constexpr std::string_view kSizeUnits[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
static_assert(std::size(kSizeUnits) * 10 > 64);

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000};

char* Append(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

// The scaled value is count / 2^shift. Rounding it to four significant digits is done in
// integers, so halves round up exactly (printf would round them to even) and 64-bit counts
// lose nothing to a double's 53-bit mantissa.
std::size_t FormatSizeInto(uint64_t count, std::span<char, kSizeTextCapacity> out) {
    char* const start = out.data();
    unsigned unit = 0;
    while ((count >> (10 * unit)) >= 1024) ++unit;
    if (unit == 0) {
        char* end = std::to_chars(start, start + out.size(), count).ptr;  // at most "1023"
        return static_cast<std::size_t>(Append(end, kSizeUnits[0]) - start);
    }

    const unsigned shift = 10 * unit;
    const uint64_t whole = count >> shift;  // 1 to 1023
    const unsigned wholeDigits = whole >= 1000 ? 4 : whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
    const unsigned decimals = 4 - wholeDigits;

    using Wide = unsigned __int128;
    const Wide half = Wide{1} << (shift - 1);
    const auto scaled =
        static_cast<uint64_t>((Wide{count} * kPowersOfTen[decimals] + half) >> shift);

    // At least decimals + 1 digits, as whole >= 1; at most five ("10000" when 999.95 rounds up
    // with one decimal).
    char digits[5];
    const auto length =
        static_cast<std::size_t>(std::to_chars(digits, std::end(digits), scaled).ptr - digits);
    const std::string_view all(digits, length);
    std::string_view fraction = all.substr(length - decimals);
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);  // npos + 1 is 0

    char* end = Append(start, all.substr(0, length - decimals));
    if (!fraction.empty()) {
        *end++ = '.';
        end = Append(end, fraction);
    }
    return static_cast<std::size_t>(Append(end, kSizeUnits[unit]) - start);
}

std::string FormatSize(uint64_t count) {
    char text[kSizeTextCapacity];
    return std::string(text, FormatSizeInto(count, text));
}
