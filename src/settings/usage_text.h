// The fixed texts the program shows about itself.
#pragma once

// Third banner line: the notice, naming the licence.
extern const char kBannerNotice[];

// The usage text: 35 lines, 1606 bytes, no '%'.
extern const char kUsageText[];

// What --help shows after the usage text: one line for each switch added since, the log
// level, the schemes and the long forms. No '%'.
extern const char kExtendedUsageText[];
