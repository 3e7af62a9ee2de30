#include "transfer/ftp_folder.h"

#include <algorithm>

#include "posix/last_error.h"

namespace {

// Everything of remoteName before its last '/'; empty for a name in the root.
std::string_view FolderPart(std::string_view remoteName) {
    const std::size_t slash = remoteName.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : remoteName.substr(0, slash);
}

// steps.create of folder, unless another of the run's links is making it or has made it.
bool MakeFolder(ServerLink& link, const std::string& folder, const FolderSteps& steps) {
    if (link.folders == nullptr) return steps.create(link, folder);
    if (link.folders->ClaimFolder(folder, &link) == FolderRecord::Claim::Made) return true;
    const bool made = steps.create(link, folder);
    link.folders->Finish(folder, &link, made);
    return made;
}

bool EnterFtpFolder(ServerLink& link, const std::string& folder) {
    return FtpSetCurrentDirectoryA(link.connection, folder.c_str());
}

bool CreateFtpFolder(ServerLink& link, const std::string& folder) {
    return FtpCreateDirectoryA(link.connection, folder.c_str());
}

}  // namespace

std::string_view KeptValidatedFolder(std::string_view validated, std::string_view folder) {
    if (validated.empty()) return validated;
    if (folder.starts_with(validated) &&
        (folder.size() == validated.size() || folder[validated.size()] == '/')) {
        return validated;
    }
    // The first byte where the two differ (folder's end counts as a difference), then back to
    // the '/' before that element.
    const auto differs =
        std::mismatch(validated.begin(), validated.end(), folder.begin(), folder.end());
    const std::string_view shared = validated.substr(0, differs.first - validated.begin());
    const std::size_t slash = shared.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : shared.substr(0, slash);
}

void ForgetFtpFolders(ServerLink& link) { link.validatedFolder.clear(); }

bool EnsureFtpFolder(ServerLink& link, const std::string& remoteName) {
    return EnsureRemoteFolder(link, remoteName, {EnterFtpFolder, CreateFtpFolder});
}

bool EnsureRemoteFolder(ServerLink& link, const std::string& remoteName, const FolderSteps& steps) {
    const std::string_view folder = FolderPart(remoteName);
    std::string& validated = link.validatedFolder;
    if (!validated.empty() && validated == folder) return true;
    validated = std::string(KeptValidatedFolder(validated, folder));

    std::string walked = validated;
    std::string_view rest = folder.substr(walked.size());
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        const std::string_view element = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (element.empty()) continue;  // a doubled, leading or trailing '/'
        walked += '/';
        walked += element;
        if (steps.enter != nullptr) {
            if (steps.enter(link, walked)) continue;
            // Only a folder the server refused to enter is made; a broken connection says
            // nothing about the folder, and a MKD on the next connection would meet "550 File
            // exists".
            if (GetLastError() != ERROR_INTERNET_EXTENDED_ERROR) return false;
        }
        if (!MakeFolder(link, walked, steps)) return false;
    }
    validated = walked;
    return true;
}
