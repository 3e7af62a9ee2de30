#include "console/size_format.h"

#include <iterator>

namespace {

// One unit per division by 1024; 2^64 - 1 needs six divisions, so "EB" is the last.
constexpr const char* kSizeUnits[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
static_assert(std::size(kSizeUnits) * 10 > 64);

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000};

}  // namespace

// The scaled value is count / 2^shift. Rounding it to four significant digits is done in
// integers, so halves round up exactly (printf would round them to even) and 64-bit counts
// lose nothing to a double's 53-bit mantissa.
std::string FormatSize(uint64_t count) {
    unsigned unit = 0;
    while ((count >> (10 * unit)) >= 1024) ++unit;
    if (unit == 0) return std::to_string(count) + kSizeUnits[0];

    const unsigned shift = 10 * unit;
    const uint64_t whole = count >> shift;  // 1 to 1023
    const unsigned wholeDigits = whole >= 1000 ? 4 : whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
    const unsigned decimals = 4 - wholeDigits;

    using Wide = unsigned __int128;
    const Wide half = Wide{1} << (shift - 1);
    const auto scaled =
        static_cast<uint64_t>((Wide{count} * kPowersOfTen[decimals] + half) >> shift);

    std::string text = std::to_string(scaled);  // at least decimals + 1 digits, as whole >= 1
    if (decimals > 0) {
        text.insert(text.size() - decimals, 1, '.');
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text + kSizeUnits[unit];
}
