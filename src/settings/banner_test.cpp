#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "settings/settings.h"
#include "settings/usage_text.h"
#include "settings/version_text.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

std::string Banner() {
    return "Sendrix - " + GetVersionText() +
           "\nUploads one or more files to a WWW or FTP server.\n" + kBannerNotice + "\n\n";
}

TEST(FixedTexts, PrintAtTheNormalLevelOnly) {
    const std::string banner = Banner();
    ASSERT_EQ(std::count(banner.begin(), banner.end(), '\n'), 4);

    // printer, display level, stdout
    using Printer = void (CSettings::*)() const;
    const struct {
        const char* name;
        Printer print;
        DisplayLevel level;
        std::string out;
    } cases[] = {
        {"banner", &CSettings::PrintBanner, DISPLAY_SILENT, ""},
        {"banner", &CSettings::PrintBanner, DISPLAY_PROGRESS, ""},
        {"banner", &CSettings::PrintBanner, DISPLAY_NORMAL, banner},
        {"usage", &CSettings::PrintUsage, DISPLAY_SILENT, ""},
        {"usage", &CSettings::PrintUsage, DISPLAY_PROGRESS, ""},
        {"usage", &CSettings::PrintUsage, DISPLAY_NORMAL, banner + kUsageText},
    };
    for (const auto& c : cases) {
        settings = CSettings{};
        settings.displayLevel = c.level;
        CaptureStdout();
        CaptureStderr();
        (settings.*c.print)();
        EXPECT_EQ(GetCapturedStderr(), "") << c.name << " at level " << c.level;
        EXPECT_EQ(GetCapturedStdout(), c.out) << c.name << " at level " << c.level;
    }
}

}  // namespace
