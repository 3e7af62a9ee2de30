// FindNetrcLogin: any file text is read without fault; a quoted login and password come back
// exactly, whatever bytes they hold; and the first machine entry for the host wins, ending at the
// next entry, whatever text follows.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>

#include "property.h"
#include "settings/netrc.h"

namespace {

// text as a quoted token: in double quotes, with '"' and '\' escaped by a backslash.
std::string Quoted(std::string_view text) {
    std::string token = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') token += '\\';
        token += c;
    }
    return token + "\"";
}

// A host name that stands as one plain token.
bool IsPlainToken(std::string_view text) {
    return !text.empty() && text.front() != '"' &&
           text.find_first_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string host = input.ConsumeRandomLengthString(64);
    const std::string login = input.ConsumeRandomLengthString(256);
    const std::string password = input.ConsumeRandomLengthString(256);
    const std::string text = input.ConsumeRemainingBytesAsString();

    static_cast<void>(FindNetrcLogin(text, host));

    if (!IsPlainToken(host)) return 0;
    const std::string file = "machine " + host + " login " + Quoted(login) + " password " +
                             Quoted(password) + "\nmachine " + text;
    const auto entry = FindNetrcLogin(file, host);
    REQUIRE(entry.has_value() && entry->login == login && entry->password == password);
    return 0;
}
