#include "app/info_request.h"

#include <cstdio>
#include <string>

#include "net/factory/library_version.h"
#include "settings/settings.h"
#include "settings/usage_text.h"

namespace {

// The switches an argument asks for: argv[1] and argv[2] are the path and the URL of a run,
// so there only the '-' forms are switches, unless the argument is the only one.
OptionFlags InfoAskedBy(int argc, int index, const char* argument) {
    if (argc > 2 && index < 3 && argument[0] != '-') return 0;
    return SwitchNamedBy(argument) & (OPT_HELP | OPT_VERSION);
}

void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string Joined(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

void PrintHelp() {
    Write(CSettings::BannerText());
    Write(HelpUsageText());
    Write(kExtendedUsageText);
}

void PrintVersion() {
    const NetworkLibraryVersion library = GetNetworkLibraryVersion();
    Write(CSettings::BannerText());
    Write(library.summary + "\n");
    Write("TLS: " + (library.tlsLibrary.empty() ? std::string("none") : library.tlsLibrary) + "\n");
    Write("Protocols: " + Joined(library.protocols) + "\n");
    Write("Features: " + Joined(library.features) + "\n");
    Write("SSH: " + library.sshLibrary + " (sftp://)\n");
}

}  // namespace

std::optional<int> AnswerInfoRequest(int argc, char** argv) {
    OptionFlags asked = 0;
    for (int i = 1; i < argc; ++i) asked |= InfoAskedBy(argc, i, argv[i]);
    if ((asked & OPT_HELP) != 0) {
        PrintHelp();
    } else if ((asked & OPT_VERSION) != 0) {
        PrintVersion();
    } else {
        return std::nullopt;
    }
    std::fflush(stdout);
    return 0;
}
