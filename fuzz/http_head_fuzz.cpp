// HTTP head texts: header text becomes non-empty lines without CR or LF that together hold every
// other byte in order; a status line is kept only from an "HTTP/" line, without its line-break
// bytes, ending in exactly one "\n", and keeping it again changes nothing.
#include <string>
#include <string_view>

#include "net/http/http_head.h"
#include "property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string joined;
    for (const std::string& line : SplitHeaderLines(text)) {
        REQUIRE(!line.empty() && line.find_first_of("\r\n") == std::string::npos);
        joined += line;
    }
    std::string kept;
    for (char c : text) {
        if (c != '\r' && c != '\n') kept += c;
    }
    REQUIRE(joined == kept);

    const auto status = StatusLineOf(text);
    REQUIRE(status.has_value() == text.starts_with("HTTP/"));
    if (status) {
        std::string_view bare = text;
        while (bare.ends_with('\r') || bare.ends_with('\n')) bare.remove_suffix(1);
        REQUIRE(*status == std::string(bare) + "\n");
        REQUIRE(StatusLineOf(*status) == status);
    }
    return 0;
}
