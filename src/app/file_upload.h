// One listed file, from its name line to what is done with it afterwards: sent by the run's
// transfer, then deleted (/move) or its archive flag cleared (/archive). A file that changed
// while it was sent is neither: it fails with status 8 and stays as it is. A file sent whose
// deletion fails counts as a failure with status 7.
#pragma once

#include <functional>
#include <string>

#include "app/file_walk.h"
#include "posix/local_file.h"
#include "transfer/server_link.h"
#include "transfer/transfer_stats.h"

// Opens the listed file. A file whose paths do not fit or that cannot be opened is reported
// ("Source file error") and counted with status 7: false.
bool OpenListedFile(const ListedFile& listed, LocalFile& file, TransferStats& stats);

// How the run sends one opened file over a link: true once the server holds it. It reads the file
// to its end, and reports and counts its own failures in stats.
using SendFileFn = std::function<bool(ServerLink& link, LocalFile& file,
                                      const std::string& displayName,
                                      const std::string& remoteName, TransferStats& stats)>;

// Whether the server over link holds a current copy of the open file under remoteName (/update).
using HoldsCurrentCopyFn = std::function<bool(ServerLink& link, const LocalFile& file,
                                              const std::string& remoteName)>;

// What the walk needs of the run's protocol: how names join the remote path (percent-encoded
// for HTTP URLs), how a file is sent, and how /update asks about it.
struct FileSending {
    bool escapeNames;
    SendFileFn send;
    HoldsCurrentCopyFn holdsCurrentCopy;
};

// Prints the name line, opens the file and sends it over link. Every outcome goes to the console
// and into stats (filesAttempted counts a file that was handed on to be sent). With /update a
// file whose current copy the server holds already is not sent: the name line says it was
// skipped, stats.filesSkipped counts it, and /move and /archive leave it alone.
void UploadListedFile(ServerLink& link, const ListedFile& file, const FileSending& sending,
                      TransferStats& stats);
