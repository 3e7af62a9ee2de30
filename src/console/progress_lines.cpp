#include "console/progress_lines.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "console/size_format.h"

namespace {

constexpr std::string_view kEnding = "%)...      ";

}  // namespace

unsigned ProgressPercent(uint64_t sent, uint64_t size) {
    if (size == 0) return 100;
    if (sent <= UINT64_MAX / 100) return static_cast<unsigned>(sent * 100 / size);
    return static_cast<unsigned>(static_cast<unsigned __int128>(sent) * 100 / size);
}

ProgressLines::ProgressLines(std::string_view displayName, uint64_t size)
    : head_("\r"), tail_(" of "), size_(size) {
    head_.append(displayName).append(": ");
    tail_.append(FormatSize(size)).append(" (");
}

std::string_view ProgressLines::For(uint64_t sent, uint64_t count) {
    text_.clear();
    const uint64_t end = sent + count;
    while (sent < end) {
        sent += std::min<uint64_t>(kProgressStep, end - sent);
        char sizeText[kSizeTextCapacity];
        const std::size_t sizeLength = FormatSizeInto(sent, sizeText);
        char percent[std::numeric_limits<unsigned>::digits10 + 1];
        const char* percentEnd =
            std::to_chars(percent, std::end(percent), ProgressPercent(sent, size_)).ptr;
        text_.append(head_)
            .append(sizeText, sizeLength)
            .append(tail_)
            .append(percent, static_cast<std::size_t>(percentEnd - percent))
            .append(kEnding);
    }
    return text_;
}
