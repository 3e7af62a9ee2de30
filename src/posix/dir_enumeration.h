// Enumeration of the entries of one folder that match a pattern's last element.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <string>

// One matching entry, as the walk sees it.
struct DirEntry {
    std::string name;   // the entry's own name, no folder
    bool isFolder;      // stat() (following links) says it is a folder
    dev_t device;       // identity of the entry, so a walk can notice a folder it is already in
    ino_t inode;
};

// Yields the matching entries of the pattern's folder in the order the system returns them,
// "." and ".." and dot-entries included. Closes the folder when destroyed.
class DirEnumeration {
public:
    DirEnumeration() = default;
    DirEnumeration(const DirEnumeration&) = delete;
    DirEnumeration& operator=(const DirEnumeration&) = delete;
    ~DirEnumeration();

    // Opens the pattern's folder and yields its first matching entry. Fails (last error set:
    // the folder's errno, or ENOENT when nothing matches) when there is no entry to yield.
    bool First(const std::string& pattern, DirEntry& entry);

    // Yields the next matching entry; false when none is left.
    bool Next(DirEntry& entry);

private:
    bool Advance(DirEntry& entry);

    DIR* dir_ = nullptr;
    std::string folder_;
    std::string match_;
};
