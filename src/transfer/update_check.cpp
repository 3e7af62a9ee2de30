#include "transfer/update_check.h"

bool ServerCopyIsCurrent(const RemoteFileStat& remote, uint64_t localSize, int64_t localModified) {
    return remote.size && remote.modified && *remote.size == localSize &&
           *remote.modified >= localModified;
}

bool ServerHoldsCurrentCopy(ServerLink& link, const FileTransfer& transfer,
                            const std::string& remoteName, const LocalFile& file) {
    uint64_t size = 0;
    RemoteFileStat remote;
    if (transfer.remote.stat == nullptr || !file.Size(size) ||
        !transfer.remote.stat(link, remoteName, remote)) {
        return false;
    }
    return ServerCopyIsCurrent(remote, size, file.Modified().tv_sec);
}
