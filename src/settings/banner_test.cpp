#include <gtest/gtest.h>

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

TEST(PrintBanner, PrintsFourLinesAtTheNormalLevelOnly) {
    // display level, stdout
    const struct {
        DisplayLevel level;
        std::string out;
    } cases[] = {
        {DISPLAY_SILENT, ""},
        {DISPLAY_PROGRESS, ""},
        {DISPLAY_NORMAL, Banner()},
    };
    for (const auto& c : cases) {
        settings = CSettings{};
        settings.displayLevel = c.level;
        CaptureStdout();
        CaptureStderr();
        settings.PrintBanner();
        EXPECT_EQ(GetCapturedStderr(), "") << "level " << c.level;
        EXPECT_EQ(GetCapturedStdout(), c.out) << "level " << c.level;
    }
    const std::string banner = Banner();
    EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 4);
}

TEST(PrintUsage, PrintsTheBannerThenTheUsageTextAtTheNormalLevelOnly) {
    // display level, stdout
    const struct {
        DisplayLevel level;
        std::string out;
    } cases[] = {
        {DISPLAY_SILENT, ""},
        {DISPLAY_PROGRESS, ""},
        {DISPLAY_NORMAL, Banner() + kUsageText},
    };
    for (const auto& c : cases) {
        settings = CSettings{};
        settings.displayLevel = c.level;
        CaptureStdout();
        settings.PrintUsage();
        EXPECT_EQ(GetCapturedStdout(), c.out) << "level " << c.level;
    }
}

}  // namespace
