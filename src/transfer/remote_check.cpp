#include "transfer/remote_check.h"

#include <cstdint>
#include <vector>

#include "codec/sha256.h"
#include "posix/last_error.h"

namespace {

// The pieces in which the local file is read again for its hash.
constexpr std::size_t kReadSize = 1024 * 1024;

void SetCannotTell(const char* what) {
    const std::string reason = LastErrorText();
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR, std::string("The server cannot tell the ") + what +
                                                    " of the stored file: " + reason);
}

RemoteCopy CheckSize(ServerLink& link, const FileTransfer& transfer, const std::string& name,
                     uint64_t localSize) {
    uint64_t remoteSize = 0;
    if (!transfer.remote.size(link, name, remoteSize)) {
        SetCannotTell("size");
        return RemoteCopy::Failed;
    }
    if (remoteSize == localSize) return RemoteCopy::Whole;
    const bool isShort = remoteSize < localSize;
    SetLastError(isShort ? ERROR_INTERNET_CONNECTION_ABORTED : ERROR_INTERNET_INTERNAL_ERROR,
                 "The server holds " + std::to_string(remoteSize) + " bytes of the " +
                     std::to_string(localSize) + " sent");
    return isShort ? RemoteCopy::Short : RemoteCopy::Failed;
}

// The SHA-256 of the whole file, read again from its start. Hashing while the blocks are sent
// would see only the rest of a store that continued part way, and would have to be undone for
// every attempt that starts again; reading again costs one more pass (mostly from the page
// cache), and only where the server can tell a hash.
bool LocalSha256(LocalFile& file, std::string& digest) {
    if (!file.Seek(0)) return false;
    Sha256 hash;
    std::vector<unsigned char> piece(kReadSize);
    for (;;) {
        std::size_t count = 0;
        if (!file.Read(piece.data(), piece.size(), count)) return false;
        if (count == 0) break;
        hash.Add(piece.data(), count);
    }
    digest = hash.HexDigest();
    return true;
}

}  // namespace

RemoteCopy CheckRemoteSize(ServerLink& link, const FileTransfer& transfer,
                           const std::string& remoteName, LocalFile& file, bool& localFault) {
    localFault = false;
    uint64_t localSize = 0;
    if (!file.Size(localSize)) {
        localFault = true;
        return RemoteCopy::Failed;
    }
    return CheckSize(link, transfer, remoteName, localSize);
}

RemoteCopy CheckRemoteCopy(ServerLink& link, const FileTransfer& transfer,
                           const std::string& remoteName, LocalFile& file, bool& localFault) {
    const RemoteCopy size = CheckRemoteSize(link, transfer, remoteName, file, localFault);
    if (size == RemoteCopy::Whole && transfer.remote.matchesSentDigest != nullptr &&
        !transfer.remote.matchesSentDigest(link, remoteName)) {
        return RemoteCopy::Failed;
    }
    if (size != RemoteCopy::Whole || transfer.remote.sha256 == nullptr) return size;

    bool offered = false;
    std::string remoteDigest;
    if (!transfer.remote.sha256(link, remoteName, offered, remoteDigest)) {
        SetCannotTell("SHA-256");
        return RemoteCopy::Failed;
    }
    if (!offered) return RemoteCopy::Whole;
    std::string localDigest;
    if (!LocalSha256(file, localDigest)) {
        localFault = true;
        return RemoteCopy::Failed;
    }
    if (remoteDigest == localDigest) return RemoteCopy::Whole;
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR, "The server's SHA-256 of the stored file is " +
                                                    remoteDigest + ", the local file's " +
                                                    localDigest);
    return RemoteCopy::Failed;
}
