// Base64: decoding an encoding gives the bytes back; the encoder asks for exactly the room its
// contract states and writes only the alphabet; the decoder of any text counts what it would
// store, stores it all when given that room, and nothing past a smaller one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "codec/base64.h"
#include "property.h"

namespace {

std::size_t EncoderRoom(std::size_t n) {
    const std::size_t r0 = 4 * n / 3 + n % 3;
    return 4 * ((n + 2) / 3) + 2 * (r0 / 76) + 2;
}

void CheckRoundTrip(const uint8_t* data, size_t size) {
    const std::size_t room = EncoderRoom(size);
    // Exactly the room, on the heap, so that a write past it is an ASan finding.
    const auto text = std::make_unique<char[]>(room);
    std::size_t capacity = room - 1;
    REQUIRE(!EncodeBase64(data, size, text.get(), &capacity));
    REQUIRE(capacity == room - 1);
    capacity = room;
    REQUIRE(EncodeBase64(data, size, text.get(), &capacity));
    REQUIRE(capacity == 4 * ((size + 2) / 3) && text[capacity] == '\0');
    const std::string_view encoded(text.get(), capacity);
    REQUIRE(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                      "0123456789+/=") == std::string_view::npos);
    REQUIRE(encoded.find('=') == std::string_view::npos || encoded.find('=') >= capacity - 2);

    const auto bytes = std::make_unique<unsigned char[]>(size);
    std::size_t length = size;
    REQUIRE(Base64Decode(text.get(), capacity, bytes.get(), &length));
    REQUIRE(length == size && std::memcmp(bytes.get(), data, size) == 0);
}

void CheckDecoder(const uint8_t* data, size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    std::size_t needed = 12345;
    REQUIRE(!Base64Decode(text, size, nullptr, &needed));
    REQUIRE(needed <= size * 3 / 4);
    // The room asked for, exactly (on the heap, so a write past it is an ASan finding): every
    // byte stored.
    const auto bytes = std::make_unique<unsigned char[]>(needed);
    std::size_t length = needed;
    REQUIRE(Base64Decode(text, size, bytes.get(), &length));
    REQUIRE(length == needed);
    // One byte less: false, the same count, and no write past the room.
    if (needed > 0) {
        const auto fewer = std::make_unique<unsigned char[]>(needed - 1);
        length = needed - 1;
        REQUIRE(!Base64Decode(text, size, fewer.get(), &length));
        REQUIRE(length == needed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckRoundTrip(data, size);
    CheckDecoder(data, size);
    return 0;
}
