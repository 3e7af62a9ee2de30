#include "app/remote_path.h"

#include "codec/ascii_case.h"
#include "posix/path.h"

std::string JoinFtpFolder(std::string_view folder, std::string_view urlPath) {
    const bool folderEndsInSlash = !folder.empty() && folder.back() == '/';
    const bool pathStartsWithSlash = !urlPath.empty() && urlPath.front() == '/';
    std::string joined(folder);
    if (folderEndsInSlash && pathStartsWithSlash) {
        joined.pop_back();
    } else if (!folderEndsInSlash && !pathStartsWithSlash) {
        joined += '/';
    }
    joined += urlPath;
    return joined;
}

bool UrlPathWantsFileName(std::string_view urlPath) {
    return PathLastElement(urlPath).find('.') == std::string_view::npos;
}

std::optional<std::string_view> PathBelowLoginFolder(std::string_view urlPath) {
    if (urlPath == "/~" || urlPath.starts_with("/~/")) return urlPath.substr(2);
    return std::nullopt;
}

std::string UrlOrigin(std::string_view url, std::string_view host, uint16_t port) {
    std::string origin;
    for (char c : url.substr(0, url.find("://"))) {
        origin += AsciiLower(c);
    }
    origin += "://";
    const bool bracketed = host.find(':') != std::string_view::npos;
    origin += bracketed ? "[" + std::string(host) + "]" : std::string(host);
    return origin + ":" + std::to_string(port);
}
