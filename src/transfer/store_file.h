// The one store of a file, whatever the protocol: /validate, /delete, the store itself with its
// progress and completion lines, and how it failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/destination.h"
#include "posix/local_file.h"
#include "transfer/failure.h"
#include "transfer/protocol_traits.h"
#include "transfer/rate_limit.h"

// What one store came to: the bytes it sent, and its failure, if any, not yet reported.
struct StoreAttempt {
    uint64_t bytes = 0;
    std::optional<Failure> failure;
};

// Sends an open local file, positioned at offset (0: its start), to remoteName; from a larger
// offset the store continues the remote file there (where the destination can resume). Reads
// the file to its end without closing it. First the login is checked ("Base64 encoding failed"),
// then with /validate the folder made sure of ("Unable to create target folder on server"), and
// with /delete (not under /atomic, nor for a store that continues) the remote name removed, its
// outcome not examined (where the traits say, a failed one is reported, never counted). With
// /keeptime the stored file gets the local file's modification time, where the protocol can
// set it (the traits). The blocks keep to limit (/limit; null: none). A store the server would not start
// fails as the traits say; a block that could not go (the traits' message) or be read ("\nSource
// file failure"), and a store the server did not keep ("Upload failure"), fail with status 8. A
// folder that could not be made sure of because the connection made anew failed is "Connection
// failed", status 5, where the traits say it may be.
StoreAttempt StoreFile(net::Destination& destination, const ProtocolTraits& traits,
                       LocalFile& file, const std::string& displayName,
                       const std::string& remoteName, uint64_t offset, RateLimit* limit);
