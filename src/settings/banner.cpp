#include "settings/settings.h"
#include "settings/usage_text.h"
#include "settings/version_text.h"

std::string CSettings::BannerText() {
    return "Sendrix - " + GetVersionText() +
           "\nUploads one or more files to a WWW or FTP server.\n" + kBannerNotice + "\n\n";
}

void CSettings::PrintBanner() const { PrintNormal("%s", BannerText().c_str()); }

void CSettings::PrintUsage() const {
    PrintBanner();
    PrintNormal("%s", kUsageText);
}
