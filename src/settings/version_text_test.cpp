#include "settings/version_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(FormatVersionText, PadsTheMinorNumberToTwoDigits) {
    // major, minor, build, revision, text
    const struct {
        uint16_t major, minor, build, revision;
        const char* text;
    } cases[] = {
        {2, 3, 14, 1, "Version 2.03 (build 14.1)"},
        {1, 12, 0, 0, "Version 1.12 (build 0.0)"},
        {1, 100, 0, 0, "Version 1.100 (build 0.0)"},
        {1, 0, 0, 0, "Version 1.00 (build 0.0)"},
        {0, 9, 7, 3, "Version 0.09 (build 7.3)"},
        {65535, 65535, 65535, 65535, "Version 65535.65535 (build 65535.65535)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatVersionText(c.major, c.minor, c.build, c.revision), c.text)
            << c.major << "." << c.minor << "." << c.build << "." << c.revision;
    }
}

TEST(GetVersionText, IsAVersionTextOfFourNumbers) {
    const std::string text = GetVersionText();
    unsigned major = 0, minor = 0, build = 0, revision = 0;
    char after = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "Version %u.%u (build %u.%u)%c", &major, &minor, &build,
                          &revision, &after),
              4)
        << text;
    EXPECT_EQ(FormatVersionText(major, minor, build, revision), text);
}

}  // namespace
