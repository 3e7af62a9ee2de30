#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include "settings/settings.h"

namespace {

// One row of a name table: a word and the value it stands for. The order of the rows is the
// order of matching, so it decides which row an abbreviation selects.
template <typename Value>
struct NamedValue {
    std::string_view name;
    Value value;
};

constexpr std::array<NamedValue<OptionFlags>, 13> kSwitchTable{{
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
}};

constexpr std::array<NamedValue<DisplayLevel>, 3> kLevelTable{{
    {"silent", DISPLAY_SILENT},
    {"progress", DISPLAY_PROGRESS},
    {"normal", DISPLAY_NORMAL},
}};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A row matches when the shorter of the two words is a prefix of the other, ignoring ASCII
// letter case: "s" selects "subdir", and "passively" still selects "passive".
template <typename Value, std::size_t N>
const NamedValue<Value>* FindRow(const std::array<NamedValue<Value>, N>& table,
                                 std::string_view word) {
    for (const auto& row : table) {
        const std::size_t n = std::min(row.name.size(), word.size());
        if (std::equal(row.name.begin(), row.name.begin() + n, word.begin(),
                       [](char a, char b) { return AsciiLower(a) == AsciiLower(b); })) {
            return &row;
        }
    }
    return nullptr;
}

// The leading number of a /timeout value: blanks skipped, an optional sign, decimal digits up
// to the first non-digit. It wraps like 32-bit signed arithmetic; computing in unsigned keeps
// the wrap defined.
int32_t ParseTimeoutNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// Splits a switch text into name and value at the first separator, unless the separator is
// the very first character: then the whole text is the name.
std::pair<std::string_view, std::string_view> SplitSwitch(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos || at == 0) return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

// Looks the name up in the switch table and acts on the value of the row found.
OptionFlags ApplySwitch(CSettings& target, std::string_view name, std::string_view value) {
    if (name.empty()) return 0;
    const auto* row = FindRow(kSwitchTable, name);
    if (row == nullptr) return 0;
    switch (row->value) {
        case OPT_DISPLAY:
            target.ParseDisplayLevel(value);
            break;
        case OPT_TIMEOUT:
            target.timeoutSeconds = ParseTimeoutNumber(value);
            break;
        case OPT_CREDENTIALS:
            // A token that cannot be decrypted leaves login and password as they were.
            target.DecryptCredentials(value);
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
        const bool longForm = text.starts_with("--");
        if (longForm || text.starts_with('/') || text.starts_with('-')) {
            OptionFlags bit = 0;
            if (longForm) {
                // "--name" or "--name=value".
                const auto [name, value] = SplitSwitch(text.substr(2), '=');
                bit = ApplySwitch(*this, name, value);
            } else {
                bit = ParseSwitch(text.substr(1));
            }
            options |= bit;
            if (bit == OPT_CREDENTIALS) BlankSwitchValue(argument, longForm ? '=' : ':');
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

OptionFlags CSettings::ParseSwitch(std::string_view text) {
    const auto [name, value] = SplitSwitch(text, ':');
    return ApplySwitch(*this, name, value);
}

void CSettings::ParseDisplayLevel(std::string_view value) {
    if (value.empty()) return;
    if (const auto* row = FindRow(kLevelTable, value)) displayLevel = row->value;
}

bool CSettings::IsConsistent() const {
    if ((options & OPT_SUBDIR) != 0 && (options & OPT_NOAPPEND) != 0) return false;
    return login.empty() == password.empty();
}
