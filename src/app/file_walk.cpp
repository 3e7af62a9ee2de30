#include "app/file_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/control_bytes.h"
#include "console/name_shorten.h"
#include "net/url_escape.h"
#include "posix/archive_flag.h"
#include "posix/dir_enumeration.h"
#include "posix/last_error.h"
#include "posix/local_file.h"
#include "posix/path.h"
#include "settings/settings.h"
#include "transfer/retrying_upload.h"

namespace {

constexpr unsigned kDisplayWidth = 40;

// The identity of a folder being walked, so that a link back to it is not entered again.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

// What every level of one walk shares.
struct Walk {
    HINTERNET connection;
    const FileTransfer& transfer;
    TransferStats& stats;
    const std::string& query;      // follows every remote name
    std::string top;               // the source folder, resolved: folder links stay inside it
    std::vector<FolderId> branch;  // the folders from the top down to the one being walked
    // An archive flag could not be cleared: said once per run.
    bool flagFailureShown = false;
};

bool OptionSet(OptionFlags option) { return (settings.options & option) != 0; }

void FailSourceFile(TransferStats& stats) {
    settings.ReportError("Source file error");
    stats.CountFailure(EXIT_SOURCE_FILE);
}

// A local name as it joins the remote path.
std::string RemoteSegment(const Walk& walk, const std::string& name) {
    return walk.transfer.escapeNames ? EscapeUrlSegment(name) : name;
}

void WalkFolder(Walk& walk, const std::string& pattern, const std::string& remoteBasePath);

void HandleFolder(Walk& walk, const DirEntry& entry, const std::string& pattern,
                  const std::string& localFolder, const std::string& remoteBase) {
    if (!OptionSet(OPT_SUBDIR) || entry.name.front() == '.') return;
    // A link is followed only into the source folder's own tree ("up -> .." or "-> /" would
    // send files from outside it), and never into a folder on the branch (a loop).
    if (entry.isLink && !PathIsInside(PathResolve(PathJoin(localFolder, entry.name)), walk.top)) {
        return;
    }
    const FolderId id{entry.device, entry.inode};
    if (std::find(walk.branch.begin(), walk.branch.end(), id) != walk.branch.end()) return;

    const std::string childPattern =
        PathJoin(PathJoin(localFolder, entry.name), PathLastElement(pattern));
    const std::string childRemoteBase = remoteBase + RemoteSegment(walk, entry.name);
    if (!FitsPathLimit(childPattern) || !FitsPathLimit(childRemoteBase)) {
        SetLastError(ENAMETOOLONG);
        FailSourceFile(walk.stats);
        return;
    }
    walk.branch.push_back(id);
    WalkFolder(walk, childPattern, childRemoteBase);
    walk.branch.pop_back();
}

// A sent file whose flag cannot be cleared (a file system without extended attributes, say) is
// sent again by every later run. That is said once per run; the upload still counts as done.
void ClearFlagOfSentFile(Walk& walk, const std::string& localName) {
    bool flagged = true;
    if (ReadArchiveFlag(localName, flagged)) {
        settings.PrintNormal("Clearing archive flag...\n");
        if (ClearArchiveFlag(localName)) return;
    }
    if (walk.flagFailureShown) return;
    walk.flagFailureShown = true;
    settings.ReportError(
        "Unable to clear the archive flag, so files will be sent again by the next run");
}

void HandleFile(Walk& walk, const DirEntry& entry, const std::string& localFolder,
                const std::string& remoteBase) {
    const std::string localName = PathJoin(localFolder, entry.name);
    const std::string remoteName =
        (settings.appendFileName != 0 ? remoteBase + RemoteSegment(walk, entry.name) : remoteBase) +
        walk.query;
    const bool fits = FitsPathLimit(localName) && FitsPathLimit(remoteName);

    bool flagged = true;
    if (fits && OptionSet(OPT_ARCHIVE) && ReadArchiveFlag(localName, flagged) && !flagged) return;

    // A name may hold bytes that a terminal would obey: it is printed with them escaped.
    const std::string displayName = ShortenName(EscapeControlBytes(entry.name), kDisplayWidth);
    settings.PrintNormal("%s: ", displayName.c_str());
    if (!fits) {
        SetLastError(ENAMETOOLONG);
        FailSourceFile(walk.stats);
        return;
    }
    LocalFile file;
    if (!file.Open(localName)) {
        FailSourceFile(walk.stats);
        return;
    }
    ++walk.stats.filesAttempted;
    bool sent =
        UploadWithRetries(walk.connection, walk.transfer, file, displayName, remoteName, walk.stats);
    // The server holds what was read; a file that changed meanwhile must stay where it is.
    if (sent && (OptionSet(OPT_MOVE) || OptionSet(OPT_ARCHIVE)) && !file.UnchangedSinceOpen()) {
        settings.ReportError("Source file failure");
        walk.stats.CountFailure(EXIT_UPLOAD);
        sent = false;
    }
    file.Close();
    if (!sent) return;

    if (OptionSet(OPT_MOVE)) {
        settings.PrintNormal("Deleting the local file...\n");
        // The file is on the server, yet the run did not do all it was asked: that counts.
        if (!DeleteLocalFile(localName)) {
            settings.ReportError("Deletion failed");
            walk.stats.CountFailure(EXIT_SOURCE_FILE);
        }
    } else if (OptionSet(OPT_ARCHIVE)) {
        ClearFlagOfSentFile(walk, localName);
    }
}

// One level: the entries of the pattern's folder, subfolders walked when their entry comes up.
void WalkFolder(Walk& walk, const std::string& pattern, const std::string& remoteBasePath) {
    const std::string localFolder = PathRemoveLastElement(pattern);
    std::string remoteBase = remoteBasePath;
    if (settings.appendFileName != 0 && (remoteBase.empty() || remoteBase.back() != '/')) {
        remoteBase += '/';
    }

    DirEnumeration enumeration;
    DirEntry entry;
    if (!enumeration.First(pattern, entry)) {
        FailSourceFile(walk.stats);
        return;
    }
    do {
        if (entry.isFolder) {
            HandleFolder(walk, entry, pattern, localFolder, remoteBase);
        } else {
            HandleFile(walk, entry, localFolder, remoteBase);
        }
        if (OptionSet(OPT_STOP) && walk.stats.errorCount != 0) break;
    } while (enumeration.Next(entry));
}

}  // namespace

void UploadMatchingFiles(HINTERNET connection, const std::string& localPattern,
                         const std::string& remoteBasePath, const std::string& remoteQuery,
                         const FileTransfer& transfer, TransferStats& stats) {
    const std::string folder = PathRemoveLastElement(localPattern);
    Walk walk{connection, transfer, stats, remoteQuery, PathResolve(folder), {}, false};
    struct stat top;
    if (stat(folder.c_str(), &top) == 0) {
        walk.branch.push_back({top.st_dev, top.st_ino});
    }
    WalkFolder(walk, localPattern, remoteBasePath);
}
