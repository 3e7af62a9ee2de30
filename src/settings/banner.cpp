#include "settings/settings.h"
#include "settings/usage_text.h"
#include "settings/version_text.h"

void CSettings::PrintBanner() const {
    PrintNormal("Sendrix - %s\nUploads one or more files to a WWW or FTP server.\n%s\n\n",
                GetVersionText().c_str(), kBannerNotice);
}

void CSettings::PrintUsage() const {
    PrintBanner();
    PrintNormal("%s", kUsageText);
}
