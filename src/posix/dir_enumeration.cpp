#include "posix/dir_enumeration.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "posix/last_error.h"
#include "posix/path.h"
#include "posix/wildcard.h"

namespace {

struct CloseFolder {
    void operator()(DIR* folder) const { closedir(folder); }
};
using Folder = std::unique_ptr<DIR, CloseFolder>;

// The entry called name in the open folder. Relative to the folder, so a long folder path does
// not matter here. A link is described by its target; a dangling link, which has none, as the
// file entry it is.
DirEntry Describe(int folder, const char* name, ino_t inode) {
    DirEntry entry{name, false, false, 0, inode};
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return entry;
    entry.isLink = S_ISLNK(status.st_mode);
    if (entry.isLink) fstatat(folder, name, &status, 0);
    entry.isFolder = S_ISDIR(status.st_mode);
    entry.device = status.st_dev;
    entry.inode = status.st_ino;
    return entry;
}

}  // namespace

bool DirEnumeration::First(const std::string& pattern, DirEntry& entry) {
    entries_.clear();
    next_ = 0;
    const std::string folderPath = PathRemoveLastElement(pattern);
    const std::string match(PathLastElement(pattern));
    Folder folder(opendir(folderPath.empty() ? "." : folderPath.c_str()));
    if (!folder) {
        SetLastErrorFromErrno();
        return false;
    }
    const int descriptor = dirfd(folder.get());
    while (const dirent* found = readdir(folder.get())) {
        if (WildcardMatch(match, found->d_name)) {
            entries_.push_back(Describe(descriptor, found->d_name, found->d_ino));
        }
    }
    if (entries_.empty()) {
        SetLastError(ENOENT);
        return false;
    }
    return Next(entry);
}

bool DirEnumeration::Next(DirEntry& entry) {
    if (next_ >= entries_.size()) return false;
    entry = std::move(entries_[next_++]);
    return true;
}
