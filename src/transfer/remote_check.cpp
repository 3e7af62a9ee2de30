#include "transfer/remote_check.h"

#include <cstdint>
#include <vector>

#include "codec/sha256.h"

namespace {

// The pieces in which the local file is read again for its hash.
constexpr std::size_t kReadSize = 1024 * 1024;

constexpr char kVerificationFailed[] = "Verification failed";

RemoteCheck Failed(RemoteCopy copy, const char* message, net::ErrorKind kind,
                   const std::string& reason) {
    return {copy, NetworkFailure(EXIT_UPLOAD, message, net::Fault::Of(kind, reason))};
}

RemoteCheck CannotTell(const char* message, const char* what, const net::Fault& why) {
    return Failed(RemoteCopy::Failed, message, net::ErrorKind::Internal,
                  std::string("The server cannot tell the ") + what + " of the stored file: " +
                      why.text);
}

RemoteCheck LocalFault() {
    return {RemoteCopy::Failed, LocalFailure(EXIT_UPLOAD, "Source file failure")};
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

RemoteCheck CheckRemoteSize(net::Destination& destination, const std::string& remoteName,
                            LocalFile& file, const char* message) {
    uint64_t localSize = 0;
    if (!file.Size(localSize)) return LocalFault();
    const net::Result<uint64_t> remoteSize = destination.Size(remoteName);
    if (!remoteSize.Ok()) return CannotTell(message, "size", remoteSize.Fault());
    if (remoteSize.Value() == localSize) return {};
    const bool isShort = remoteSize.Value() < localSize;
    return Failed(isShort ? RemoteCopy::Short : RemoteCopy::Failed, message,
                  isShort ? net::ErrorKind::ConnectionLost : net::ErrorKind::Internal,
                  "The server holds " + std::to_string(remoteSize.Value()) + " bytes of the " +
                      std::to_string(localSize) + " sent");
}

RemoteCheck CheckRemoteCopy(net::Destination& destination, const std::string& remoteName,
                            LocalFile& file) {
    RemoteCheck size = CheckRemoteSize(destination, remoteName, file, kVerificationFailed);
    if (size.failure) return size;
    if (net::Result<void> digest = destination.CheckSentDigest(remoteName); !digest.Ok()) {
        return {RemoteCopy::Failed,
                NetworkFailure(EXIT_UPLOAD, kVerificationFailed, std::move(digest.Fault()))};
    }
    const net::Result<std::optional<std::string>> remoteDigest = destination.Sha256(remoteName);
    if (!remoteDigest.Ok()) return CannotTell(kVerificationFailed, "SHA-256", remoteDigest.Fault());
    if (!remoteDigest.Value()) return {};
    std::string localDigest;
    if (!LocalSha256(file, localDigest)) return LocalFault();
    if (*remoteDigest.Value() == localDigest) return {};
    return Failed(RemoteCopy::Failed, kVerificationFailed, net::ErrorKind::Internal,
                  "The server's SHA-256 of the stored file is " + *remoteDigest.Value() +
                      ", the local file's " + localDigest);
}
