// The fixed texts the program shows about itself.
#pragma once

// Third banner line: the notice, naming the licence.
extern const char kBannerNotice[];

// The usage text: 35 lines, 1606 bytes, no '%'.
extern const char kUsageText[];

// What --help shows in place of the usage text: the same syntax and switches as this program
// runs them on Linux ('/' paths, the environment's proxy, the 60 s default time-out, /archive's
// extended attribute). No '%'.
extern const char kHelpUsageText[];

// What --help shows after kHelpUsageText: one line for each switch added since, the log
// level, the schemes and the long forms. No '%'.
extern const char kExtendedUsageText[];
