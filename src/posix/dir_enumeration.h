// Enumeration of the entries of one folder that match a pattern's last element.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// One matching entry, as the walk sees it.
struct DirEntry {
    std::string name;  // the entry's own name, no folder
    bool isFolder;     // stat() (following links) says it is a folder
    bool isLink;       // the entry itself is a symbolic link
    dev_t device;      // identity of the entry, so a walk can notice a folder it is already in
    ino_t inode;
};

// Yields the matching entries of the pattern's folder in the order the system returns them,
// "." and ".." and dot-entries included. First reads every matching entry and closes the folder
// again, so a walk that descends while it enumerates holds no folder open per level: its depth
// is bounded by the path limit, not by the open-file limit.
class DirEnumeration {
  public:
    // Reads the pattern's folder and yields its first matching entry. Fails (last error set:
    // the folder's errno, or ENOENT when nothing matches) when there is no entry to yield.
    bool First(const std::string& pattern, DirEntry& entry);

    // Yields the next matching entry; false when none is left.
    bool Next(DirEntry& entry);

  private:
    std::vector<DirEntry> entries_;
    std::size_t next_ = 0;
};
