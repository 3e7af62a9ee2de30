#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "codec/ascii_case.h"
#include "settings/login_text.h"
#include "settings/settings.h"

namespace {

// One row of a name table: a word and the value it stands for. The order of the rows is the
// order of matching, so it decides which row an abbreviation selects.
template <typename Value>
struct NamedValue {
    std::string_view name;
    Value value;
};

constexpr std::array<NamedValue<OptionFlags>, 25> kSwitchTable{{
    {"passive", OPT_PASSIVE},
    {"validate", OPT_VALIDATE},
    {"delete", OPT_DELETE},
    {"proxy", OPT_PROXY},
    {"post", OPT_POST},
    {"noappend", OPT_NOAPPEND},
    {"move", OPT_MOVE},
    {"subdir", OPT_SUBDIR},
    {"stop", OPT_STOP},
    {"archive", OPT_ARCHIVE},
    {"timeout", OPT_TIMEOUT},
    {"credentials", OPT_CREDENTIALS},
    {"display", OPT_DISPLAY},
    // Added since: after the rows above, so that their abbreviations keep selecting them.
    {"tls", OPT_TLS},
    {"key", OPT_KEY},
    {"knownhosts", OPT_KNOWNHOSTS},
    {"retry", OPT_RETRY},
    {"atomic", OPT_ATOMIC},
    {"verify", OPT_VERIFY},
    {"parallel", OPT_PARALLEL},
    {"json", OPT_JSON},
    {"dryrun", OPT_DRYRUN},
    {"netrc", OPT_NETRC},
    {"help", OPT_HELP},
    {"version", OPT_VERSION},
}};

// The switches added from /exclude on, matched after the table above and by their whole name
// only (FindWholeName): a word that selected no switch before, a typing slip such as "/e" or
// "/l" among them, still selects none, and "exclude" and "exclude-from" need no order.
constexpr std::array<NamedValue<OptionFlags>, 8> kWholeNameSwitchTable{{
    {"exclude", OPT_EXCLUDE},
    {"exclude-from", OPT_EXCLUDEFROM},
    {"limit", OPT_LIMIT},
    {"update", OPT_UPDATE},
    {"keeptime", OPT_KEEPTIME},
    {"endpoint", OPT_ENDPOINT},
    {"region", OPT_REGION},
    {"partsize", OPT_PARTSIZE},
}};

constexpr std::array<NamedValue<DisplayLevel>, 4> kLevelTable{{
    {"silent", DISPLAY_SILENT},
    {"progress", DISPLAY_PROGRESS},
    {"normal", DISPLAY_NORMAL},
    {"log", DISPLAY_LOG},
}};

// A long switch name without the hyphens that stand between two words: "dry-run" is
// "dryrun". A hyphen at either end or next to another one stays.
std::string JoinWords(std::string_view name) {
    std::string word;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool between =
            i > 0 && i + 1 < name.size() && name[i - 1] != '-' && name[i + 1] != '-';
        if (name[i] != '-' || !between) word += name[i];
    }
    return word;
}

// A row matches when the shorter of the two words is a prefix of the other, ignoring ASCII
// letter case: "s" selects "subdir", and "passively" still selects "passive".
template <typename Value, std::size_t N>
const NamedValue<Value>* FindRow(const std::array<NamedValue<Value>, N>& table,
                                 std::string_view word) {
    for (const auto& row : table) {
        const std::size_t n = std::min(row.name.size(), word.size());
        if (EqualsIgnoringAsciiCase(row.name.substr(0, n), word.substr(0, n))) {
            return &row;
        }
    }
    return nullptr;
}

// The row whose name the word spells whole, ignoring ASCII letter case, with or without the
// hyphens between the name's words ("exclude-from", "excludefrom").
template <typename Value, std::size_t N>
const NamedValue<Value>* FindWholeName(const std::array<NamedValue<Value>, N>& table,
                                       std::string_view word) {
    for (const auto& row : table) {
        if (EqualsIgnoringAsciiCase(row.name, word) ||
            EqualsIgnoringAsciiCase(JoinWords(row.name), word)) {
            return &row;
        }
    }
    return nullptr;
}

// The switch row a name selects, or null.
const NamedValue<OptionFlags>* FindSwitch(std::string_view name) {
    if (name.empty()) return nullptr;
    if (const auto* row = FindRow(kSwitchTable, name)) return row;
    return FindWholeName(kWholeNameSwitchTable, name);
}

// The leading number of a /timeout value: blanks skipped, an optional sign, decimal digits up
// to the first non-digit. Nothing when there are no digits (a missing or mistyped value must not
// pass for "no time-out") or when the number lies outside 0 to kTimeoutLimit (a wrapped count
// would give a time-out nobody asked for).
std::optional<int32_t> ParseTimeoutNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{kTimeoutLimit} + 1);
    }
    if (i == digits) return std::nullopt;
    if (negative) value = -value;
    if (value < 0 || value > kTimeoutLimit) return std::nullopt;
    return static_cast<int32_t>(value);
}

// A count of /retry or /parallel: decimal digits only, from low to high.
std::optional<int32_t> ParseCount(std::string_view text, int32_t low, int32_t high) {
    int32_t value = 0;
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// A /limit rate or a /partsize size: decimal digits, then optionally K, M or G (either case)
// for 1024, 1024^2 or 1024^3; from low to high.
std::optional<uint64_t> ParseSize(std::string_view text, uint64_t low, uint64_t high) {
    uint64_t unit = 1;
    if (!text.empty()) {
        const std::size_t power = std::string_view("kmg").find(AsciiLower(text.back()));
        if (power != std::string_view::npos) {
            unit = uint64_t{1} << (10 * (power + 1));
            text.remove_suffix(1);
        }
    }
    if (text.empty() || text.size() > 13) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value == 0 || value > high / unit || value * unit < low) return std::nullopt;
    return value * unit;
}

// Records the first refusal of a run; later ones add nothing.
void Refuse(CSettings& target, std::string message) {
    if (target.refusal.empty()) target.refusal = std::move(message);
}

// A switch whose value is a path, a URL or a name: it must have one.
// what is the kind of value ("a path"), placeholder its stand-in in the example ("PATH").
void SetValue(CSettings& target, std::string& field, std::string_view name, std::string_view what,
              std::string_view placeholder, std::string_view value) {
    if (value.empty()) {
        Refuse(target, "/" + std::string(name) + " needs " + std::string(what) + ": /" +
                           std::string(name) + ":" + std::string(placeholder));
        return;
    }
    field.assign(value);
}

// Splits a switch text into name and value at the first separator, unless the separator is
// the very first character: then the whole text is the name.
std::pair<std::string_view, std::string_view> SplitSwitch(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos || at == 0) return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

// A switch argument's name and value: "/name:value", "-name:value", or "--name=value" whose
// hyphens between words are dropped, so "--dry-run" is "--dryrun".
struct SwitchArgument {
    bool isSwitch = false;
    bool longForm = false;
    std::string name;
    std::string_view value;
};

SwitchArgument SplitArgument(std::string_view argument) {
    SwitchArgument split;
    split.longForm = argument.starts_with("--");
    split.isSwitch = split.longForm || argument.starts_with('/') || argument.starts_with('-');
    if (!split.isSwitch) return split;
    const auto [name, value] = split.longForm ? SplitSwitch(argument.substr(2), '=')
                                              : SplitSwitch(argument.substr(1), ':');
    split.name = split.longForm ? JoinWords(name) : std::string(name);
    split.value = value;
    return split;
}

// Looks the name up in the switch table and acts on the value of the row found.
OptionFlags ApplySwitch(CSettings& target, std::string_view name, std::string_view value) {
    const auto* row = FindSwitch(name);
    if (row == nullptr) return 0;
    switch (row->value) {
        case OPT_DISPLAY:
            target.ParseDisplayLevel(value);
            break;
        case OPT_TIMEOUT:
            if (const auto seconds = ParseTimeoutNumber(value)) {
                target.timeoutSeconds = *seconds;
            } else {
                Refuse(target, "/timeout takes a number of seconds from 0 to " +
                                   std::to_string(kTimeoutLimit) + " (0: no time-out)");
            }
            break;
        case OPT_CREDENTIALS:
            // A token that cannot be decrypted leaves login and password as they were.
            target.DecryptCredentials(value);
            break;
        case OPT_KEY:
            SetValue(target, target.keyPath, row->name, "a path", "PATH", value);
            break;
        case OPT_KNOWNHOSTS:
            SetValue(target, target.knownHostsPath, row->name, "a path", "PATH", value);
            break;
        case OPT_RETRY:
            if (const auto count = ParseCount(value, 0, kRetryLimit)) {
                target.retryCount = *count;
            } else {
                Refuse(target, "/retry takes a number of retries from 0 to " +
                                   std::to_string(kRetryLimit) + ": /retry:N");
            }
            break;
        case OPT_PARALLEL:
            if (const auto count = ParseCount(value, 1, kParallelLimit)) {
                target.parallelCount = *count;
            } else {
                Refuse(target, "/parallel takes a number of connections from 1 to " +
                                   std::to_string(kParallelLimit) + ": /parallel:N");
            }
            break;
        case OPT_ENDPOINT:
            SetValue(target, target.endpoint, row->name, "a URL", "URL", value);
            break;
        case OPT_REGION:
            SetValue(target, target.region, row->name, "a name", "NAME", value);
            break;
        case OPT_PARTSIZE:
            if (const auto size = ParseSize(value, kPartSizeLow, kPartSizeHigh)) {
                target.partSize = *size;
            } else {
                Refuse(target, "/partsize takes a size from 5M to 5G: /partsize:SIZE");
            }
            break;
        case OPT_EXCLUDE:
            if (value.empty()) {
                Refuse(target, "/exclude needs a pattern: /exclude:PATTERN");
            } else if (std::string why = target.excludes.Add(value); !why.empty()) {
                Refuse(target, std::move(why));
            }
            break;
        case OPT_EXCLUDEFROM:
            if (value.empty()) {
                Refuse(target, "/exclude-from needs a path: /exclude-from:FILE");
            } else if (std::string why = target.excludes.AddFile(std::string(value));
                       !why.empty()) {
                Refuse(target, std::move(why));
            }
            break;
        case OPT_LIMIT:
            if (const auto rate = ParseSize(value, 1, kRateLimit)) {
                target.limitRate = *rate;
            } else {
                Refuse(target,
                       "/limit takes a rate in bytes per second, above 0, with K, M or G for "
                       "1024, 1024^2 or 1024^3: /limit:500K");
            }
            break;
        default:
            // The other switches take no value.
            break;
    }
    return row->value;
}

// Blanks what follows the first separator of a switch argument. A token is as good as the
// password it carries (anyone with the program can decrypt one made with the built-in phrase),
// so it goes from where the process list shows it, as the plain password does.
void BlankSwitchValue(char* argument, char separator) {
    if (char* value = std::strchr(argument, separator)) {
        std::memset(value + 1, 0, std::strlen(value + 1));
    }
}

}  // namespace

bool CSettings::ParseCommandLine(int argc, char** argv) {
    for (int i = 3; i < argc; ++i) {
        char* argument = argv[i];
        const std::string_view text(argument);
        if (const SwitchArgument split = SplitArgument(text); split.isSwitch) {
            const OptionFlags bit = ApplySwitch(*this, split.name, split.value);
            options |= bit;
            if (bit == OPT_CREDENTIALS) BlankSwitchValue(argument, split.longForm ? '=' : ':');
        } else if (i == 3) {
            login.assign(text);
        } else if (i == 4) {
            password.assign(text);
            // Blank the password where the process list shows it.
            std::memset(argument, 0, text.size());
        }
    }
    return true;
}

OptionFlags SwitchNamedBy(std::string_view argument) {
    const auto* row = FindSwitch(SplitArgument(argument).name);
    return row == nullptr ? 0 : row->value;
}

OptionFlags CSettings::ParseSwitch(std::string_view text) {
    const auto [name, value] = SplitSwitch(text, ':');
    return ApplySwitch(*this, name, value);
}

void CSettings::ParseDisplayLevel(std::string_view value) {
    if (value.empty()) return;
    if (const auto* row = FindRow(kLevelTable, value)) displayLevel = row->value;
}

std::string CSettings::Refusal() const {
    if (!refusal.empty()) return refusal;
    if ((options & OPT_JSON) != 0 && displayLevel == DISPLAY_LOG) {
        return "/json and /display:log cannot both be given: each replaces the per-file lines";
    }
    // A POST sends to a handler under no name of its own: nothing to rename or to ask the size of.
    if ((options & OPT_POST) != 0 && (options & OPT_ATOMIC) != 0) {
        return "/atomic cannot be used with /post: a POST stores under no name to rename";
    }
    if ((options & OPT_POST) != 0 && (options & OPT_VERIFY) != 0) {
        return "/verify cannot be used with /post: a POST stores under no name to check";
    }
    if ((options & OPT_POST) != 0 && (options & OPT_UPDATE) != 0) {
        return "/update cannot be used with /post: a POST stores under no name to ask about";
    }
    if (BreaksProtocolLine(login) || BreaksProtocolLine(password)) {
        return "The login and the password must not hold CR, LF or NUL bytes";
    }
    return {};
}

bool CSettings::IsConsistent(LoginRule rule) const {
    if ((options & OPT_SUBDIR) != 0 && (options & OPT_NOAPPEND) != 0) return false;
    if (rule == LoginRule::LoginAlone && !login.empty()) return true;
    return login.empty() == password.empty();
}
