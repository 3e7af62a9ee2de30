#include "posix/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "posix/last_error.h"

bool FitsPathLimit(std::string_view path) { return path.size() < kPathLimit; }

bool PathIsRelative(std::string_view path) { return path.empty() || path.front() != '/'; }

std::string PathJoin(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (name.empty()) return std::string(folder);
    std::string joined(folder);
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    std::size_t skip = 0;
    while (skip < name.size() && name[skip] == '/') ++skip;
    if (joined.back() != '/') joined += '/';
    joined += name.substr(skip);
    return joined;
}

std::string PathRemoveLastElement(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string_view PathLastElement(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string PathResolve(const std::string& path) {
    char resolved[kPathLimit];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool PathIsInside(std::string_view path, std::string_view folder) {
    if (folder.empty() || !path.starts_with(folder)) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool PathIsDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string CurrentDirectory() {
    char buffer[kPathLimit];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        SetLastErrorFromErrno();
        return {};
    }
    return buffer;
}
