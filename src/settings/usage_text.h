// The fixed texts the program shows about itself.
#pragma once

#include <span>
#include <string>
#include <string_view>

// Third banner line: the notice, naming the licence.
extern const char kBannerNotice[];

// The usage text: 35 lines, 1606 bytes, no '%'.
extern const char kUsageText[];

// One piece of the usage text and what --help shows in its place.
struct UsageLineReplacement {
    std::string_view usage;
    std::string_view help;
};

// The pieces HelpUsageText replaces, each of which stands once in the usage text.
std::span<const UsageLineReplacement> HelpUsageReplacements();

// What --help shows in place of the usage text: the usage text with the lines that speak of
// another system told as this program runs on Linux ('/' paths, the environment's proxy, the
// 60 s default time-out, /archive's extended attribute, /validate's WebDAV collections). No '%'.
std::string HelpUsageText();

// What --help shows after HelpUsageText(): one line for each switch added since, the log
// level, the schemes and the long forms. No '%'.
extern const char kExtendedUsageText[];
