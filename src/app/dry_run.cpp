#include "app/dry_run.h"

#include "app/file_upload.h"
#include "app/file_walk.h"
#include "posix/local_file.h"
#include "transfer/file_outcome.h"

void ListMatchingFiles(const std::string& localPattern, const std::string& remoteBasePath,
                       const std::string& remoteQuery, bool escapeNames, TransferStats& stats) {
    FileWalk walk(localPattern, remoteBasePath, remoteQuery, escapeNames, &stats);
    for (ListedFile listed; walk.Next(listed);) {
        const FileOutcome outcome(listed.localName, listed.remoteName, stats);
        LocalFile file;
        uint64_t size = 0;
        if (!OpenListedFile(listed, file, stats)) continue;
        ++stats.filesAttempted;
        if (file.Size(size)) stats.totalBytes += size;
    }
}
