// FormatSize: the text follows its grammar (a number of at most four significant digits, no
// trailing zero after the point, a unit) and is the count in that unit, rounded half up to the
// digits shown; FormatSizeInto writes the same text within its room.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/size_format.h"
#include "property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const auto count = input.ConsumeIntegral<uint64_t>();
    const std::string text = FormatSize(count);
    // The allocation-free form writes the same text into its fixed room.
    char room[kSizeTextCapacity];
    REQUIRE(std::string(room, FormatSizeInto(count, room)) == text);

    static constexpr std::string_view kUnits[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    const std::size_t numberEnd = text.find_first_not_of("0123456789.");
    REQUIRE(numberEnd != std::string::npos && numberEnd > 0);
    const std::string_view number(text.data(), numberEnd);
    const std::string_view unitText(text.data() + numberEnd, text.size() - numberEnd);
    unsigned unit = 0;
    while (unit < std::size(kUnits) && kUnits[unit] != unitText) ++unit;
    REQUIRE(unit < std::size(kUnits));

    if (unit == 0) {
        REQUIRE(count < 1024 && text == std::to_string(count) + "Bytes");
        return 0;
    }
    // NNNN, or digits, a point and digits, four digits at most, no zero ending the fraction.
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    REQUIRE(!whole.empty() && (whole.size() == 1 || whole[0] != '0'));
    REQUIRE(fraction.find('.') == std::string_view::npos);
    REQUIRE(point == std::string_view::npos || (!fraction.empty() && fraction.back() != '0'));
    REQUIRE(whole.size() + fraction.size() <= 4);

    // With p = 4 - (whole digits) decimals, the shown value is the count in the unit rounded half
    // up to p decimals: with V the digits padded to p decimals, V / 10^p - count / 2^shift lies
    // in (-1/2, 1/2] * 10^-p, that is 2 V 2^shift - 2 count 10^p lies in (-2^shift, 2^shift],
    // exactly in 128 bits. The unit is the largest in which the count is at least 1.
    using Wide = __int128;
    Wide digits = 0;
    for (char c : number) {
        if (c != '.') digits = digits * 10 + (c - '0');
    }
    const std::size_t decimals = 4 - whole.size();
    for (std::size_t i = fraction.size(); i < decimals; ++i) digits *= 10;
    Wide scale = 1;
    for (std::size_t i = 0; i < decimals; ++i) scale *= 10;
    const unsigned shift = 10 * unit;
    const Wide error = (2 * digits << shift) - 2 * Wide{count} * scale;
    REQUIRE(error > -(Wide{1} << shift) && error <= Wide{1} << shift);
    REQUIRE(count >> shift >= 1 && count >> shift < 1024);
    return 0;
}
