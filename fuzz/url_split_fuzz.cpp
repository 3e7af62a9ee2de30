// InternetCrackUrlA: a URL that splits gives parts that fit their buffers, terminated and
// uncut, free of the bytes that would end a protocol line; the buffers' sizes decide only
// whether it fits, never what a part holds; a refusal always leaves an explanation.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "net/internet.h"
#include "posix/last_error.h"
#include "property.h"

namespace {

constexpr uint32_t kLarge = 1 << 16;

// One text part of the split: a heap buffer of exactly its capacity (so a write past it is an
// ASan finding), or none when that piece is not asked for.
struct Part {
    explicit Part(uint32_t capacity)
        : capacity(capacity), buffer(capacity > 0 ? std::make_unique<char[]>(capacity) : nullptr) {}
    uint32_t capacity;
    std::unique_ptr<char[]> buffer;

    void Attach(char*& text, uint32_t& length) const {
        text = buffer.get();
        length = capacity;
    }
    // The text the split left, after checking that it is terminated where its length says.
    std::string Text(uint32_t length) const {
        REQUIRE(length < capacity && buffer[length] == '\0' && std::strlen(buffer.get()) == length);
        return std::string(buffer.get(), length);
    }
};

struct Split {
    bool ok = false;
    int scheme = 0;
    uint16_t port = 0;
    std::string host, user, password, path, query;
};

Split CrackWith(const std::string& url, uint32_t urlLength, const uint32_t (&capacities)[5]) {
    const Part host(capacities[0]), user(capacities[1]), password(capacities[2]),
        path(capacities[3]), query(capacities[4]);
    URL_COMPONENTSA parts;
    host.Attach(parts.lpszHostName, parts.dwHostNameLength);
    user.Attach(parts.lpszUserName, parts.dwUserNameLength);
    password.Attach(parts.lpszPassword, parts.dwPasswordLength);
    path.Attach(parts.lpszUrlPath, parts.dwUrlPathLength);
    query.Attach(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    SetLastError(0);
    Split split;
    split.ok = InternetCrackUrlA(url.c_str(), urlLength, 0, &parts);
    if (!split.ok) {
        REQUIRE(GetLastError() != 0);
        const std::string explanation = LastErrorText();
        REQUIRE(explanation.size() > 1 && explanation.back() == '\n');
        return split;
    }
    split.scheme = parts.nScheme;
    split.port = parts.nPort;
    if (host.capacity > 0) split.host = host.Text(parts.dwHostNameLength);
    if (user.capacity > 0) split.user = user.Text(parts.dwUserNameLength);
    if (password.capacity > 0) split.password = password.Text(parts.dwPasswordLength);
    if (path.capacity > 0) split.path = path.Text(parts.dwUrlPathLength);
    if (query.capacity > 0) split.query = query.Text(parts.dwExtraInfoLength);
    return split;
}

bool HasAny(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    uint32_t capacities[5];
    for (uint32_t& capacity : capacities) capacity = input.ConsumeIntegralInRange<uint32_t>(0, 300);
    const bool terminated = input.ConsumeBool();
    const std::string url = input.ConsumeRemainingBytesAsString();
    const auto urlLength = terminated ? 0 : static_cast<uint32_t>(url.size());
    // Length 0 means a terminated text; a URL of no bytes can only be given that way.
    if (!terminated && url.empty()) return 0;

    const Split split = CrackWith(url, urlLength, capacities);
    const uint32_t large[5] = {kLarge, kLarge, kLarge, kLarge, kLarge};
    const Split whole = CrackWith(url, urlLength, large);
    if (!split.ok) {
        // Refused for room only when some asked part of the roomy split does not fit here.
        if (whole.ok) {
            // Without a query buffer the path carries the query.
            const std::string path = capacities[4] == 0 ? whole.path + whole.query : whole.path;
            const std::string* texts[5] = {&whole.host, &whole.user, &whole.password, &path,
                                           &whole.query};
            bool tooLong = false;
            for (int i = 0; i < 5; ++i) {
                tooLong = tooLong || (capacities[i] > 0 && texts[i]->size() >= capacities[i]);
            }
            REQUIRE(tooLong);
        }
        return 0;
    }
    // What fits is the same whatever the room.
    REQUIRE(whole.ok && whole.scheme == split.scheme && whole.port == split.port);
    REQUIRE(capacities[0] == 0 || whole.host == split.host);
    REQUIRE(capacities[1] == 0 || whole.user == split.user);
    REQUIRE(capacities[2] == 0 || whole.password == split.password);
    REQUIRE(capacities[4] == 0 || whole.query == split.query);
    // Without a query buffer the path carries the query.
    REQUIRE(capacities[3] == 0 || (capacities[4] == 0 ? split.path == whole.path + whole.query
                                                      : split.path == whole.path));

    const std::string_view kLineEnds("\r\n\0", 3);
    REQUIRE(split.scheme == INTERNET_SCHEME_UNKNOWN || split.scheme == INTERNET_SCHEME_FTP ||
            split.scheme == INTERNET_SCHEME_HTTP || split.scheme == INTERNET_SCHEME_HTTPS ||
            split.scheme == INTERNET_SCHEME_FTPS || split.scheme == INTERNET_SCHEME_SFTP);
    REQUIRE(!HasAny(whole.host, kLineEnds) && !HasAny(whole.host, " /"));
    REQUIRE(!HasAny(whole.user, kLineEnds) && !HasAny(whole.password, kLineEnds));
    REQUIRE(!HasAny(whole.path, kLineEnds) && !HasAny(whole.query, kLineEnds));
    REQUIRE(whole.query.empty() || whole.query.front() == '?');
    // Over HTTP the path and query go on the request line: no blank may split it.
    if (split.scheme == INTERNET_SCHEME_HTTP || split.scheme == INTERNET_SCHEME_HTTPS) {
        REQUIRE(!HasAny(whole.path, " ") && !HasAny(whole.query, " "));
    }
    return 0;
}
