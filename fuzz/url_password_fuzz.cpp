// BlankUrlPassword: only the password of the URL's login goes, as one run of NUL bytes between
// the ':' after the user and the '@' before the host, inside what follows "scheme:/"; every
// other byte stays; and a URL whose split finds a password always loses it.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/url_password.h"
#include "net/url_parts.h"
#include "property.h"

namespace {

// The password the URL split finds in text; empty when it has none or does not split.
std::string SplitPassword(const std::string& text) {
    const net::Result<net::UrlParts> split = net::SplitUrl(text);
    return split.Ok() ? split.Value().password : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string url(reinterpret_cast<const char*>(data), size);
    url.resize(std::strlen(url.c_str()));  // an argument ends at its first NUL
    std::vector<char> blanked(url.begin(), url.end());
    blanked.push_back('\0');
    BlankUrlPassword(blanked.data());

    std::size_t first = url.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (blanked[i] == url[i]) continue;
        REQUIRE(blanked[i] == '\0');
        first = std::min(first, i);
        end = i + 1;
    }
    REQUIRE(blanked[url.size()] == '\0');
    if (end == 0) {
        REQUIRE(SplitPassword(url).empty());
        return 0;
    }
    // One run, ':' before and '@' after it, within the host part: after "scheme:" and one to
    // three slashes, before the path, query or fragment.
    REQUIRE(std::string_view(blanked.data() + first, end - first).find_first_not_of('\0') ==
            std::string_view::npos);
    REQUIRE(first > 0 && url[first - 1] == ':' && end < url.size() && url[end] == '@');
    const std::size_t schemeEnd = url.find(':');
    REQUIRE(schemeEnd > 0 && schemeEnd < first);
    REQUIRE(url.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "0123456789+-.") == schemeEnd);
    const std::size_t hostStart = url.find_first_not_of('/', schemeEnd + 1);
    REQUIRE(hostStart > schemeEnd + 1 && hostStart <= schemeEnd + 4 && hostStart < first);
    REQUIRE(url.find_first_of("/?#", hostStart) > end);
    return 0;
}
