// One listed file, from its name line to what is done with it afterwards: sent by the run's
// transfer, then deleted (/move) or its archive flag cleared (/archive). A file that changed
// while it was sent is neither: it fails with status 8 and stays as it is. A file sent whose
// deletion fails counts as a failure with status 7.
#pragma once

#include "app/file_walk.h"
#include "posix/local_file.h"
#include "transfer/file_transfer.h"
#include "transfer/server_link.h"
#include "transfer/transfer_stats.h"

// Opens the listed file. A file whose paths do not fit or that cannot be opened is reported
// ("Source file error") and counted with status 7: false.
bool OpenListedFile(const ListedFile& listed, LocalFile& file, TransferStats& stats);

// Prints the name line, opens the file and hands it to transfer over link. Every outcome goes to
// the console and into stats (filesAttempted counts a file that was handed to the transfer).
// With /update a file whose current copy the server holds already is not sent: the name line
// says it was skipped, stats.filesSkipped counts it, and /move and /archive leave it alone.
void UploadListedFile(ServerLink& link, const ListedFile& file, const FileTransfer& transfer,
                      TransferStats& stats);
