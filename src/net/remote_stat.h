// What a server tells of a stored file, for a run that sends only what the server lacks
// (/update): each part only where the server told it.
#pragma once

#include <cstdint>
#include <optional>

struct RemoteFileStat {
    std::optional<uint64_t> size;
    std::optional<int64_t> modified;  // seconds since the epoch, UTC
};
