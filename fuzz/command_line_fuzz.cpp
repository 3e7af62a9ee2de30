// The command line into the settings: whatever the arguments, every value stays within its
// range, only switch bits of the table are set, a run that is not refused has a login and
// password free of CR, LF and NUL, the password argument and /credentials values are blanked in
// place and nothing else in the argument vector changes, and "/name:value" and "--name=value"
// decide the same.
#include <string>
#include <string_view>
#include <vector>

#include "property.h"
#include "settings/settings.h"

namespace {

constexpr std::size_t kMostArguments = 48;
constexpr OptionFlags kCommandLineBits = (((OPT_VERSION << 1) - 1) | OPT_EXCLUDE | OPT_EXCLUDEFROM |
                                          OPT_LIMIT | OPT_UPDATE | OPT_KEEPTIME) &
                                         ~OPT_SECURE;

struct Parsed {
    CSettings settings;
    std::vector<std::string> after;  // the argument vector after the parse
};

Parsed Parse(const std::vector<std::string>& arguments) {
    std::vector<std::vector<char>> storage;
    for (const std::string& text : arguments) {
        storage.emplace_back(text.begin(), text.end());
        storage.back().push_back('\0');
    }
    std::vector<char*> argv;
    for (auto& text : storage) argv.push_back(text.data());
    argv.push_back(nullptr);
    Parsed parsed;
    REQUIRE(parsed.settings.ParseCommandLine(static_cast<int>(arguments.size()), argv.data()));
    for (const auto& text : storage) parsed.after.emplace_back(text.data(), text.size() - 1);
    return parsed;
}

bool IsSwitch(std::string_view text) { return text.starts_with('/') || text.starts_with('-'); }

bool Same(const CSettings& a, const CSettings& b) {
    return a.login == b.login && a.password == b.password && a.timeoutSeconds == b.timeoutSeconds &&
           a.displayLevel == b.displayLevel && a.options == b.options && a.keyPath == b.keyPath &&
           a.knownHostsPath == b.knownHostsPath && a.retryCount == b.retryCount &&
           a.parallelCount == b.parallelCount && a.limitRate == b.limitRate &&
           a.refusal == b.refusal;
}

// "/name:value" or "-name:value" as "--name=value", when the name is one word the long form
// reads alike: not empty, no '-' (dropped between words) and no '=' (the long separator).
std::string LongForm(const std::string& argument) {
    if (!IsSwitch(argument) || argument.starts_with("--")) return argument;
    const std::string_view text = std::string_view(argument).substr(1);
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    if (name.empty() || name.find_first_of("-=") != std::string_view::npos) return argument;
    std::string rewritten = "--" + std::string(name);
    if (colon != std::string_view::npos) rewritten += "=" + std::string(text.substr(colon + 1));
    return rewritten;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes are the arguments after the file and the URL, each ended by a NUL.
    std::vector<std::string> arguments = {"sendrix", "file.txt", "http://example.com/"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && arguments.size() < kMostArguments) {
        const std::size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }

    const Parsed parsed = Parse(arguments);
    const CSettings& s = parsed.settings;
    REQUIRE(s.timeoutSeconds >= 0 && s.timeoutSeconds <= kTimeoutLimit);
    REQUIRE(s.retryCount >= 0 && s.retryCount <= kRetryLimit);
    REQUIRE(s.parallelCount >= 1 && s.parallelCount <= kParallelLimit);
    REQUIRE(s.limitRate <= kRateLimit);
    REQUIRE(s.displayLevel == DISPLAY_SILENT || s.displayLevel == DISPLAY_PROGRESS ||
            s.displayLevel == DISPLAY_NORMAL || s.displayLevel == DISPLAY_LOG);
    REQUIRE((s.options & ~kCommandLineBits) == 0);
    REQUIRE(s.appendFileName == 0);
    if (s.Refusal().empty()) {
        constexpr std::string_view kLineEnds("\r\n\0", 3);
        REQUIRE(s.login.find_first_of(kLineEnds) == std::string::npos);
        REQUIRE(s.password.find_first_of(kLineEnds) == std::string::npos);
    }

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& before = arguments[i];
        const std::string& after = parsed.after[i];
        if (i == 4 && !IsSwitch(before)) {
            REQUIRE(after == std::string(before.size(), '\0'));
        } else if (after != before) {
            // Only a /credentials value goes, after its separator, and only from a switch.
            const char separator = before.starts_with("--") ? '=' : ':';
            const std::size_t at = before.find(separator);
            REQUIRE(IsSwitch(before) && (s.options & OPT_CREDENTIALS) != 0);
            REQUIRE(at != std::string::npos && after.compare(0, at + 1, before, 0, at + 1) == 0);
            REQUIRE(after.find_first_not_of('\0', at + 1) == std::string::npos);
        }
    }

    std::vector<std::string> longForms;
    for (const std::string& argument : arguments) longForms.push_back(LongForm(argument));
    REQUIRE(Same(Parse(longForms).settings, s));
    return 0;
}
