// What the walk needs of a protocol: how to send one open file, and how names join the
// remote path.
#pragma once

#include <string>

#include "posix/local_file.h"
#include "transfer/retry_policy.h"
#include "transfer/server_link.h"
#include "transfer/transfer_stats.h"

// Sends an open local file, positioned at its start, to remoteName over the link. Reads the
// file to its end without closing it, reports and counts its own failures, adds the bytes sent
// to stats.totalBytes, and returns true when the whole file went through.
using UploadFileFn = bool (*)(ServerLink& link, LocalFile& file, const std::string& displayName,
                              const std::string& remoteName, TransferStats& stats);

struct FileTransfer {
    UploadFileFn upload;
    bool escapeNames;     // local names join the remote path percent-encoded (HTTP URLs)
    ReplyFamily replies;  // whose numbers the server's refusals carry
    // Forgets what the link learnt on a connection that broke, before a retry makes a new one;
    // null when there is nothing to forget.
    void (*connectionLost)(ServerLink& link);
};
