// ShortenName: the result never passes its width, is made of the name's own head and tail around
// "...", and cuts only between whole UTF-8 characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>

#include "console/name_shorten.h"
#include "property.h"
#include "utf8_check.h"

namespace {

constexpr std::string_view kDots = "...";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const auto maximum = input.ConsumeIntegralInRange<unsigned>(0, 300);
    const std::string name = input.ConsumeRemainingBytesAsString();
    const std::string result = ShortenName(name, maximum);

    if (name.size() < maximum) {
        REQUIRE(result == name);
        return 0;
    }
    REQUIRE(result.size() <= maximum);
    if (maximum < kDots.size()) {
        REQUIRE(result == std::string(maximum, '.'));
        return 0;
    }
    // Some head of at most keep bytes, the dots, and some tail of at most keep bytes, each cut
    // before a character's first byte; for well-formed UTF-8 each cut moved back by at most the
    // three continuation bytes a character can have, and the result is well-formed too.
    const std::size_t keep = (maximum - kDots.size()) / 2;
    const bool wellFormed = IsUtf8(name);
    bool found = false;
    for (std::size_t head = 0; head <= keep && !found; ++head) {
        if (head + kDots.size() > result.size()) break;
        const std::size_t tail = result.size() - head - kDots.size();
        const std::size_t tailStart = name.size() - tail;
        found = tail <= keep && result.compare(0, head, name, 0, head) == 0 &&
                result.compare(head, kDots.size(), kDots) == 0 &&
                result.compare(head + kDots.size(), tail, name, tailStart, tail) == 0 &&
                (head == 0 || !IsContinuation(name[head])) &&
                (tailStart == name.size() || !IsContinuation(name[tailStart])) &&
                (!wellFormed || (head + 3 >= keep && tail + 3 >= keep));
    }
    REQUIRE(found);
    REQUIRE(!wellFormed || IsUtf8(result));
    return 0;
}
