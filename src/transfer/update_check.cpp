#include "transfer/update_check.h"

bool ServerCopyIsCurrent(const RemoteFileStat& remote, uint64_t localSize, int64_t localModified) {
    return remote.size && remote.modified && *remote.size == localSize &&
           *remote.modified >= localModified;
}

bool ServerHoldsCurrentCopy(net::Destination& destination, const std::string& remoteName,
                            const LocalFile& file) {
    uint64_t size = 0;
    if (!file.Size(size)) return false;
    const net::Result<RemoteFileStat> remote = destination.Stat(remoteName);
    return remote.Ok() && ServerCopyIsCurrent(remote.Value(), size, file.Modified().tv_sec);
}
