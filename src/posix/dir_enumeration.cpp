#include "posix/dir_enumeration.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "posix/last_error.h"
#include "posix/path.h"
#include "posix/wildcard.h"

DirEnumeration::~DirEnumeration() {
    if (dir_ != nullptr) closedir(dir_);
}

bool DirEnumeration::First(const std::string& pattern, DirEntry& entry) {
    if (dir_ != nullptr) closedir(dir_);
    folder_ = PathRemoveLastElement(pattern);
    match_ = PathLastElement(pattern);
    dir_ = opendir(folder_.empty() ? "." : folder_.c_str());
    if (dir_ == nullptr) {
        SetLastErrorFromErrno();
        return false;
    }
    if (Advance(entry)) return true;
    closedir(dir_);
    dir_ = nullptr;
    SetLastError(ENOENT);
    return false;
}

bool DirEnumeration::Next(DirEntry& entry) { return dir_ != nullptr && Advance(entry); }

bool DirEnumeration::Advance(DirEntry& entry) {
    while (const dirent* found = readdir(dir_)) {
        if (!WildcardMatch(match_, found->d_name)) continue;
        entry.name = found->d_name;
        // Relative to the open folder, so a long folder path does not matter here. A dangling
        // link fails stat() and is described by lstat() as the file entry it is.
        struct stat status;
        const int folder = dirfd(dir_);
        if (fstatat(folder, found->d_name, &status, 0) == 0 ||
            fstatat(folder, found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isFolder = S_ISDIR(status.st_mode);
            entry.device = status.st_dev;
            entry.inode = status.st_ino;
        } else {
            entry.isFolder = false;
            entry.device = 0;
            entry.inode = found->d_ino;
        }
        return true;
    }
    return false;
}
