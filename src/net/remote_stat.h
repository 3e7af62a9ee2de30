// What a server tells, or is told, of a stored file's size and modification time: for a run that
// sends only what the server lacks (/update), and one that keeps modification times (/keeptime).
#pragma once

#include <cstdint>
#include <optional>

struct RemoteFileStat {
    std::optional<uint64_t> size;
    std::optional<int64_t> modified;  // seconds since the epoch, UTC
};

// The modification time a store gives the file it makes, where the protocol sets it as part of
// the store (SFTP); refused is set once the store is closed when the server would not set it.
// The store's own outcome does not depend on it.
struct StoreTime {
    int64_t modified = 0;  // seconds since the epoch, UTC
    bool refused = false;
};
