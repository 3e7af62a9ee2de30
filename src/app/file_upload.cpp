#include "app/file_upload.h"

#include <atomic>
#include <cerrno>

#include "posix/archive_flag.h"
#include "posix/last_error.h"
#include "posix/local_file.h"
#include "settings/settings.h"
#include "transfer/file_outcome.h"

namespace {

void FailSourceFile(TransferStats& stats) {
    settings.ReportError("Source file error");
    stats.CountFailure(EXIT_SOURCE_FILE);
}

// An archive flag could not be cleared: said once per run (one run per process), whichever
// worker meets it first.
std::atomic_flag flagFailureShown = ATOMIC_FLAG_INIT;

// A sent file whose flag cannot be cleared (a file system without extended attributes, say) is
// sent again by every later run. That is said once per run; the upload still counts as done.
void ClearFlagOfSentFile(const std::string& localName) {
    bool flagged = true;
    if (ReadArchiveFlag(localName, flagged)) {
        settings.PrintNormal("Clearing archive flag...\n");
        if (ClearArchiveFlag(localName)) return;
    }
    if (flagFailureShown.test_and_set()) return;
    settings.ReportError(
        "Unable to clear the archive flag, so files will be sent again by the next run");
}

}  // namespace

bool OpenListedFile(const ListedFile& listed, LocalFile& file, TransferStats& stats) {
    if (!listed.fits) {
        SetLastError(ENAMETOOLONG);
        FailSourceFile(stats);
        return false;
    }
    if (!file.Open(listed.localName)) {
        FailSourceFile(stats);
        return false;
    }
    return true;
}

void UploadListedFile(ServerLink& link, const ListedFile& listed, const FileSending& sending,
                      TransferStats& stats) {
    // The record covers the sending and what /move or /archive then do to the file.
    const FileOutcome outcome(listed.localName, listed.remoteName, stats);
    settings.PrintAtLevel("%s: ", DISPLAY_NORMAL, listed.displayName.c_str());
    LocalFile file;
    if (!OpenListedFile(listed, file, stats)) return;
    if (OptionSet(OPT_UPDATE) && sending.holdsCurrentCopy &&
        sending.holdsCurrentCopy(link, file, listed.remoteName)) {
        settings.PrintAtLevel("skipped, the server's copy is current\n", DISPLAY_NORMAL);
        NoteFileSkipped();
        ++stats.filesSkipped;
        return;
    }
    ++stats.filesAttempted;
    bool sent = sending.send(link, file, listed.displayName, listed.remoteName, stats);
    // The server holds what was read; a file that changed meanwhile must stay where it is.
    if (sent && (OptionSet(OPT_MOVE) || OptionSet(OPT_ARCHIVE)) && !file.UnchangedSinceOpen()) {
        settings.ReportError("Source file failure");
        stats.CountFailure(EXIT_UPLOAD);
        sent = false;
    }
    file.Close();
    if (!sent) return;

    if (OptionSet(OPT_MOVE)) {
        settings.PrintNormal("Deleting the local file...\n");
        // The file is on the server, yet the run did not do all it was asked: that counts.
        if (!DeleteLocalFile(listed.localName)) {
            settings.ReportError("Deletion failed");
            stats.CountFailure(EXIT_SOURCE_FILE);
        }
    } else if (OptionSet(OPT_ARCHIVE)) {
        ClearFlagOfSentFile(listed.localName);
    }
}
