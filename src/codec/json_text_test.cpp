#include "codec/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Json(std::string_view bytes) {
    std::string out;
    AppendJsonString(out, bytes);
    return out;
}

TEST(AppendJsonString, EscapesWhatJsonNeedsAndKeepsValidUtf8) {
    // bytes, literal
    const struct {
        std::string bytes;
        std::string literal;
    } cases[] = {
        {"", R"("")"},
        {"plain name.txt", R"("plain name.txt")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\nbreak\r\ttab", R"("line\nbreak\r\ttab")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x1f\x7f", R"("\u001f\u007f")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84\""},
        {"/ and <>", R"("/ and <>")"},
        // Not UTF-8: lone bytes, a cut sequence, overlong forms, a surrogate, past U+10FFFF.
        {"\xff", R"("\udcff")"},
        {"a\x80z", R"("a\udc80z")"},
        {"\xc3", R"("\udcc3")"},
        {"\xe2\x82", R"("\udce2\udc82")"},
        {"\xc0\xaf", R"("\udcc0\udcaf")"},
        {"\xe0\x80\xaf", R"("\udce0\udc80\udcaf")"},
        {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},
        {"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
        {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Json(c.bytes), c.literal) << c.literal;
    }
}

TEST(AppendJsonString, AppendsToWhatIsThere) {
    std::string out = "{\"name\":";
    AppendJsonString(out, "x");
    EXPECT_EQ(out, "{\"name\":\"x\"");
}

}  // namespace
