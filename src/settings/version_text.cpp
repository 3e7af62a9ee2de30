#include "settings/version_text.h"

#include <cstdio>

#include "settings/version_numbers.h"

std::string FormatVersionText(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    char text[64];
    std::snprintf(text, sizeof text, "Version %u.%02u (build %u.%u)", unsigned{major},
                  unsigned{minor}, unsigned{build}, unsigned{revision});
    return text;
}

std::string GetVersionText() {
    return FormatVersionText(SENDRIX_VERSION_MAJOR, SENDRIX_VERSION_MINOR, SENDRIX_VERSION_PATCH,
                             SENDRIX_VERSION_TWEAK);
}
