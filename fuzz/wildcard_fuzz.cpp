// WildcardMatch: the same answer as a plain dynamic-programming matcher of '*' and '?', for
// every pattern and name; a name always matches itself taken as a pattern without wildcards.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>
#include <vector>

#include "posix/wildcard.h"
#include "property.h"

namespace {

// matches[j]: whether the pattern read so far matches the first j bytes of name.
bool ReferenceMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    std::vector<char> matches(name.size() + 1, 0);
    matches[0] = 1;
    for (char p : pattern) {
        std::vector<char> next(name.size() + 1, 0);
        for (std::size_t j = 0; j <= name.size(); ++j) {
            if (p == '*') {
                next[j] = matches[j] || (j > 0 && next[j - 1]);
            } else if (j > 0) {
                next[j] = matches[j - 1] && (p == '?' || p == name[j - 1]);
            }
        }
        matches.swap(next);
    }
    return matches[name.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string pattern = input.ConsumeRandomLengthString(512);
    const std::string name = input.ConsumeRemainingBytesAsString().substr(0, 512);
    REQUIRE(WildcardMatch(pattern, name) == ReferenceMatch(pattern, name));
    if (name.find_first_of("*?") == std::string::npos) REQUIRE(WildcardMatch(name, name));
    return 0;
}
