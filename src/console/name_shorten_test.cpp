#include "console/name_shorten.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The 40 bytes "0123456789" four times.
const std::string kForty = Repeat("0123456789", 4);
// "é" is the two bytes C3 A9, "€" the three bytes E2 82 AC.
const std::string kE = "\xc3\xa9";
const std::string kEuro = "\xe2\x82\xac";

TEST(ShortenName, KeepsShortNamesAndCutsLongOnesAtWholeCharacters) {
    // name, maximum, result
    const struct {
        std::string name;
        unsigned maximum;
        std::string result;
    } cases[] = {
        {"", 40, ""},
        {kForty.substr(0, 39), 40, kForty.substr(0, 39)},
        {kForty, 40, "012345678901234567...234567890123456789"},
        {Repeat("abcde", 10), 41, "abcdeabcdeabcdeabcd...bcdeabcdeabcdeabcde"},
        {"abcdef", 3, "..."},
        // Below 3 not even the dots fit: as many of them as do.
        {"abcdef", 2, ".."},
        {"abcdef", 1, "."},
        {"abcdef", 0, ""},
        {"a", 2, "a"},
        {"a", 1, "."},
        {"", 1, ""},
        // An "é" across the head's cut (bytes 17 and 18) is dropped whole.
        {Repeat("a", 17) + kE + Repeat("b", 21), 40, Repeat("a", 17) + "..." + Repeat("b", 18)},
        // An "é" ending exactly at the head's cut stays.
        {Repeat("a", 16) + kE + Repeat("b", 22), 40,
         Repeat("a", 16) + kE + "..." + Repeat("b", 18)},
        // A "€" across the tail's cut (it starts one byte before the last 18) is dropped whole.
        {Repeat("a", 21) + kEuro + Repeat("b", 16), 40, Repeat("a", 18) + "..." + Repeat("b", 16)},
        // A "€" starting exactly at the tail's cut stays.
        {Repeat("a", 22) + kEuro + Repeat("b", 15), 40,
         Repeat("a", 18) + "..." + kEuro + Repeat("b", 15)},
        // Names made only of multibyte characters.
        {Repeat(kEuro, 20), 40, Repeat(kEuro, 6) + "..." + Repeat(kEuro, 6)},
        // Invalid UTF-8: stray continuation bytes leave nothing to keep on either side.
        {std::string(60, '\x80'), 40, "..."},
        {std::string(60, '\xff'), 40, std::string(18, '\xff') + "..." + std::string(18, '\xff')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortenName(c.name, c.maximum), c.result)
            << "name of " << c.name.size() << " bytes '" << c.name << "', maximum " << c.maximum;
    }
}

TEST(ShortenName, NeverExceedsTheWidthForOddAndEvenMaximums) {
    // maximum, longest result
    const struct {
        unsigned maximum;
        std::size_t longest;
    } cases[] = {{40, 39}, {41, 41}, {3, 3}, {4, 3}, {2, 2}, {1, 1}, {0, 0}};
    const std::string name = Repeat("x" + kE + kEuro, 30);
    for (const auto& c : cases) {
        for (std::size_t length = c.maximum; length <= name.size(); ++length) {
            const std::string result = ShortenName(name.substr(0, length), c.maximum);
            EXPECT_LE(result.size(), c.longest) << "maximum " << c.maximum << ", length " << length;
            // Below 3 only dots fit; from 3 on the dots show where the cut is.
            if (c.maximum < 3) {
                EXPECT_EQ(result, std::string(c.maximum, '.'))
                    << "maximum " << c.maximum << ", length " << length;
            } else {
                EXPECT_NE(result.find("..."), std::string::npos)
                    << "maximum " << c.maximum << ", length " << length;
            }
        }
    }
}

}  // namespace
