// The local file walk: the files a pattern names (and with /subdir its subfolders' files), one at
// a time, in the system's entry order, each with its remote name. The walk reports and counts its
// own failures (a folder that cannot be read, a subfolder whose paths would not fit) as it meets
// them; with /archive it passes over files whose archive flag is clear, and it passes over the
// files and folders that /exclude and /exclude-from leave out. With /subdir a link to a
// folder is followed only when its target lies inside the pattern's folder, and no folder is
// entered while it is already being walked.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "posix/dir_enumeration.h"
#include "transfer/transfer_stats.h"

// One file to send.
struct ListedFile {
    std::string localName;    // absolute local path
    std::string remoteName;   // the remote path it goes to
    std::string displayName;  // the entry's name as the name line shows it
    bool fits = true;         // both paths are within the path limit; if not, the file fails
};

class FileWalk {
  public:
    // localPattern is an absolute path whose last element may hold '*' and '?'. Files go to
    // remoteBasePath (+ "/" + their name when settings.appendFileName is set), then remoteQuery
    // (a URL's "?..." or empty), names joined percent-encoded when escapeNames is set. failures
    // receives the walk's own failures, and with /stop the walk ends once it counts one, its own or
    // not; it also ends once SIGINT or SIGTERM has come. null: a quiet walk that reports and
    // counts nothing and never stops early.
    FileWalk(const std::string& localPattern, const std::string& remoteBasePath,
             const std::string& remoteQuery, bool escapeNames, TransferStats* failures);
    ~FileWalk();
    FileWalk(const FileWalk&) = delete;
    FileWalk& operator=(const FileWalk&) = delete;

    // The next file; false when the walk is over.
    bool Next(ListedFile& file);

  private:
    struct Level;
    // The identity of a folder being walked, so that a link back to it is not entered again.
    struct FolderId {
        dev_t device;
        ino_t inode;
        bool operator==(const FolderId&) const = default;
    };

    bool Stopped() const;
    void Fail();
    static std::string RelativePath(const Level& level, const std::string& name);
    void Enter(const std::string& pattern, const std::string& remoteBasePath, std::string relative);
    void EnterFolder(const DirEntry& entry, const Level& level);
    bool TakeFile(const DirEntry& entry, const Level& level, ListedFile& file);
    std::string RemoteSegment(const std::string& name) const;

    const bool escapeNames_;
    TransferStats* const failures_;
    // The folders from the top down to the one being walked, each with its enumeration.
    std::vector<std::unique_ptr<Level>> levels_;
    bool started_ = false;
    std::string topPattern_;
    std::string topRemoteBase_;
    std::string query_;
    std::string top_;  // the source folder, resolved: folder links stay inside it
};
