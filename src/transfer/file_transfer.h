// What the walk needs of a protocol: how to send one open file, how names join the remote path,
// and the remote operations that retries, resume, /atomic and /verify use.
#pragma once

#include <cstdint>
#include <string>

#include "net/remote_stat.h"
#include "posix/local_file.h"
#include "transfer/retry_policy.h"
#include "transfer/server_link.h"
#include "transfer/transfer_stats.h"

// Sends an open local file, positioned at offset (0: its start), to remoteName over the link;
// from a larger offset the store continues the remote file there (protocols with canResume
// only). Reads the file to its end without closing it, reports and counts its own failures,
// adds the bytes sent to stats.totalBytes, and returns true when the rest of the file went
// through.
using UploadFileFn = bool (*)(ServerLink& link, LocalFile& file, const std::string& displayName,
                              const std::string& remoteName, uint64_t offset, TransferStats& stats);

// How a rename that replaces its target ended.
enum class RenameOutcome {
    Renamed,        // from now has the name to; an old copy under to is gone
    Refused,        // both stand as they were: from under its name, an old copy under to
    TemporaryKept,  // refused, and the old copy could not be put back under to: from is the one
                    // copy of the new file, so it must stay (the last error says where both are)
};

// The remote operations over the link; each fails with the last error set and reports nothing.
struct RemoteFileOps {
    // The size of a stored file.
    bool (*size)(ServerLink& link, const std::string& remoteName, uint64_t& size);
    // Renames from to to, replacing a to that exists.
    RenameOutcome (*rename)(ServerLink& link, const std::string& from, const std::string& to);
    // Removes a file.
    bool (*remove)(ServerLink& link, const std::string& remoteName);
    // Gives up a store of remoteName that finally failed: removes what it kept under another
    // name (FTP's stand-in); null: the protocol keeps nothing elsewhere.
    bool (*abandon)(ServerLink& link, const std::string& remoteName);
    // Whether a store can continue a file part way; null: never.
    bool (*canResume)(ServerLink& link);
    // The server's SHA-256 of a stored file in lower-case hex, where it offers one (offered
    // false where not); null: the protocol has none.
    bool (*sha256)(ServerLink& link, const std::string& remoteName, bool& offered,
                   std::string& digest);
    // The size and modification time of a stored file, each where the server tells it (none
    // for a file that is not there); false only when the connection failed.
    bool (*stat)(ServerLink& link, const std::string& remoteName, RemoteFileStat& stat);
    // After size: whether the server's digest of the stored file (S3's ETag) is the one
    // computed while the file was sent; false sets why. Null: the protocol has none.
    bool (*matchesSentDigest)(ServerLink& link, const std::string& remoteName) = nullptr;
};

struct FileTransfer {
    UploadFileFn upload;
    bool escapeNames;     // local names join the remote path percent-encoded (HTTP URLs)
    ReplyFamily replies;  // whose numbers the server's refusals carry
    // Forgets what the link learnt on a connection that broke, before a retry makes a new one;
    // null when there is nothing to forget.
    void (*connectionLost)(ServerLink& link);
    RemoteFileOps remote;
    // A stored file appears whole only once complete (S3): /atomic needs no temporary.
    bool publishesAtomically = false;
};
