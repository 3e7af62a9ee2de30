// EscapeControlBytes: no control byte reaches the terminal (C0, DEL and the UTF-8 C1 controls)
// but the ones a caller keeps; text without any comes back unchanged; and text without a
// backslash can be read back from its escaped form.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>

#include "console/control_bytes.h"
#include "property.h"

namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

bool IsC1(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

// Reads "\xHH" back into its byte.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string kept = input.ConsumeRandomLengthString(4);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::string out = EscapeControlBytes(text, kept);

    bool clean = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        clean = clean && !IsC1(text, i) &&
                (!IsControl(byte) || kept.find(text[i]) != std::string::npos);
    }
    if (clean) REQUIRE(out == text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        REQUIRE(!IsC1(out, i));
        REQUIRE(!IsControl(byte) || kept.find(out[i]) != std::string::npos);
    }
    REQUIRE(out.size() <= 4 * text.size());
    if (text.find('\\') == std::string::npos) REQUIRE(Unescape(out) == text);
    return 0;
}
