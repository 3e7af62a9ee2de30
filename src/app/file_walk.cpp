#include "app/file_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "console/control_bytes.h"
#include "console/name_shorten.h"
#include "net/url_parts.h"
#include "posix/archive_flag.h"
#include "posix/last_error.h"
#include "posix/path.h"
#include "posix/stop_signal.h"
#include "settings/settings.h"

namespace {

constexpr unsigned kDisplayWidth = 40;

}  // namespace

// One folder being walked: its enumeration, and the entry it yielded first, not yet handled.
struct FileWalk::Level {
    DirEnumeration enumeration;
    DirEntry first;
    bool firstPending = false;
    std::string pattern;
    std::string localFolder;
    std::string remoteBase;      // ends in '/' when names are appended
    std::string relative;        // the folder's path below the source folder; "" for it
    std::optional<FolderId> id;  // once known: a link back to this folder is not entered
};

FileWalk::FileWalk(const std::string& localPattern, const std::string& remoteBasePath,
                   const std::string& remoteQuery, bool escapeNames, TransferStats* failures)
    : escapeNames_(escapeNames),
      failures_(failures),
      topPattern_(localPattern),
      topRemoteBase_(remoteBasePath),
      query_(remoteQuery) {}

FileWalk::~FileWalk() = default;

bool FileWalk::Stopped() const {
    if (failures_ == nullptr) return false;
    return StopSignal() != 0 || (OptionSet(OPT_STOP) && failures_->errorCount != 0);
}

void FileWalk::Fail() {
    if (failures_ == nullptr) return;
    settings.ReportError("Source file error");
    failures_->CountFailure(EXIT_SOURCE_FILE);
}

std::string FileWalk::RemoteSegment(const std::string& name) const {
    return escapeNames_ ? EscapeUrlSegment(name) : name;
}

// The path below the source folder of the entry called name in level's folder.
std::string FileWalk::RelativePath(const Level& level, const std::string& name) {
    return level.relative.empty() ? name : level.relative + '/' + name;
}

// Opens the folder of pattern as the deepest level, or reports why it cannot be walked.
void FileWalk::Enter(const std::string& pattern, const std::string& remoteBasePath,
                     std::string relative) {
    auto level = std::make_unique<Level>();
    level->pattern = pattern;
    level->relative = std::move(relative);
    level->localFolder = PathRemoveLastElement(pattern);
    level->remoteBase = remoteBasePath;
    if (settings.appendFileName != 0 &&
        (level->remoteBase.empty() || level->remoteBase.back() != '/')) {
        level->remoteBase += '/';
    }
    if (!level->enumeration.First(pattern, level->first)) {
        Fail();
        return;
    }
    level->firstPending = true;
    levels_.push_back(std::move(level));
}

// A subfolder is walked when its entry comes up: with /subdir, unless its name begins with '.',
// /exclude leaves it out, or it is one of the folders on the branch being walked (a link back up).
void FileWalk::EnterFolder(const DirEntry& entry, const Level& level) {
    if (!OptionSet(OPT_SUBDIR) || entry.name.front() == '.') return;
    std::string relative = RelativePath(level, entry.name);
    if (settings.excludes.Excludes(relative, true)) return;
    // A link is followed only into the source folder's own tree ("up -> .." or "-> /" would
    // send files from outside it), and never into a folder on the branch (a loop).
    if (entry.isLink && !PathIsInside(PathResolve(PathJoin(level.localFolder, entry.name)), top_)) {
        return;
    }
    const FolderId id{entry.device, entry.inode};
    if (std::any_of(levels_.begin(), levels_.end(),
                    [&id](const auto& open) { return open->id == id; })) {
        return;
    }
    const std::string childPattern =
        PathJoin(PathJoin(level.localFolder, entry.name), PathLastElement(level.pattern));
    const std::string childRemoteBase = level.remoteBase + RemoteSegment(entry.name);
    if (!FitsPathLimit(childPattern) || !FitsPathLimit(childRemoteBase)) {
        SetLastError(ENAMETOOLONG);
        Fail();
        return;
    }
    const std::size_t depth = levels_.size();
    Enter(childPattern, childRemoteBase, std::move(relative));
    if (levels_.size() > depth) {
        levels_.back()->id = id;
    }
}

bool FileWalk::TakeFile(const DirEntry& entry, const Level& level, ListedFile& file) {
    if (settings.excludes.Excludes(RelativePath(level, entry.name), false)) return false;
    file.localName = PathJoin(level.localFolder, entry.name);
    file.remoteName = (settings.appendFileName != 0 ? level.remoteBase + RemoteSegment(entry.name)
                                                    : level.remoteBase) +
                      query_;
    file.fits = FitsPathLimit(file.localName) && FitsPathLimit(file.remoteName);
    bool flagged = true;
    if (file.fits && OptionSet(OPT_ARCHIVE) && ReadArchiveFlag(file.localName, flagged) &&
        !flagged) {
        return false;
    }
    // A name may hold bytes that a terminal would obey: it is printed with them escaped.
    file.displayName = ShortenName(EscapeControlBytes(entry.name), kDisplayWidth);
    return true;
}

bool FileWalk::Next(ListedFile& file) {
    if (!started_) {
        started_ = true;
        top_ = PathResolve(PathRemoveLastElement(topPattern_));
        Enter(topPattern_, topRemoteBase_, "");
        struct stat top;
        if (!levels_.empty() && stat(levels_.front()->localFolder.c_str(), &top) == 0) {
            levels_.front()->id = FolderId{top.st_dev, top.st_ino};
        }
    }
    // Each entry is handled in turn, the walk going down into a subfolder when its entry comes
    // up and back up when the subfolder has no entry left; with /stop it ends at the first
    // failure counted.
    while (!levels_.empty()) {
        if (Stopped()) {
            levels_.clear();
            return false;
        }
        Level& level = *levels_.back();
        DirEntry entry;
        if (level.firstPending) {
            entry = std::move(level.first);
            level.firstPending = false;
        } else if (!level.enumeration.Next(entry)) {
            levels_.pop_back();
            continue;
        }
        if (entry.isFolder) {
            EnterFolder(entry, level);
        } else if (TakeFile(entry, level, file)) {
            return true;
        }
    }
    return false;
}
