#include "console/name_shorten.h"

namespace {

// A UTF-8 continuation byte (10xxxxxx) never starts a character, so no cut may fall before one.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr std::string_view kDots = "...";

}  // namespace

std::string ShortenName(std::string_view name, unsigned maximum) {
    if (name.size() < maximum) return std::string(name);
    // Below three bytes not even the dots fit, and maximum - 3 would wrap around.
    if (maximum < kDots.size()) return std::string(kDots.substr(0, maximum));

    const std::size_t keep = (maximum - kDots.size()) / 2;
    std::size_t headEnd = keep;
    while (headEnd > 0 && IsContinuationByte(name[headEnd])) --headEnd;
    std::size_t tailStart = name.size() - keep;
    while (tailStart < name.size() && IsContinuationByte(name[tailStart])) ++tailStart;

    std::string shortened(name.substr(0, headEnd));
    shortened += kDots;
    shortened += name.substr(tailStart);
    return shortened;
}
