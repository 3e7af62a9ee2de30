// An S3 bucket as a destination: object keys in place of paths, no folders, and stores that
// appear whole or not at all.
//
// A store below the part size is one PUT with its Content-Length; a larger one is a multipart
// upload (POST ?uploads=), whose parts go up over several connections at once and which
// CompleteMultipartUpload ends. Every PUT and part carries its signed SHA-256, and, with
// digests on, its Content-MD5; the stored ETag is then checked against the MD5 (one PUT) or
// the MD5 of the parts' MD5s with "-N" (multipart). The digests are computed in a first pass
// over a body's bytes, which are then read again from the source as the request sends them, so
// no body is held in memory.
//
// A store given a modification time (/keeptime) carries it as the object's x-amz-meta-mtime, in
// seconds since the epoch, as rclone writes it.
//
// A multipart upload that fails for good, is stopped or is refused is aborted (DELETE
// ?uploadId=), so no parts are left behind. One that failed on a passing fault (a lost
// connection, 500, 503, SlowDown, RequestTimeout) is kept for the retry of the same key, which
// sends only the parts not yet acknowledged; it is aborted when the next store is of another
// key, and when the destination ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/destination.h"
#include "net/s3/s3_requests.h"

namespace net::s3 {

inline constexpr uint64_t kMinPartSize = 5ull << 20;
inline constexpr uint64_t kMaxPartSize = 5ull << 30;
inline constexpr uint64_t kDefaultPartSize = 16ull << 20;
inline constexpr uint32_t kMaxParts = 10000;

struct StoreSettings {
    uint64_t partSize = kDefaultPartSize;  // kMinPartSize to kMaxPartSize
    std::size_t connections = 4;           // requests at once
    std::shared_ptr<RequestSlots> slots;   // the run's limit on them all; null: connections
    bool digests = false;                  // Content-MD5 and the ETag check (/verify)
};

class S3Destination : public Destination {
  public:
    S3Destination(Account account, StoreSettings store);
    ~S3Destination() override;

    // Asks the bucket's location (GET ?location=): the connection is made and the key checked,
    // so a wrong key fails here (SignatureDoesNotMatch, InvalidAccessKeyId). A missing bucket
    // is no failure yet: /validate creates it, and without it each store is refused.
    Result<void> Connect() override;
    // S3 has no login folder.
    Result<std::string> LoginFolder() override;
    // Keys need no folders: /validate makes sure of the bucket (EnsureBucket).
    Result<void> EnsureFolderOf(std::string_view) override { return EnsureBucket(); }
    // HEAD's Content-Length, and the x-amz-meta-mtime that /keeptime (and rclone) set, else
    // Last-Modified; a key that is not there tells neither.
    Result<RemoteFileStat> Stat(std::string_view remoteName) override;
    // DigestMismatch as a fault.
    Result<void> CheckSentDigest(std::string_view remoteName) override;
    // DELETE; a key that is not there is no failure (S3 answers 204 all the same).
    Result<void> Remove(std::string_view remoteName) override;
    // HEAD's Content-Length. Also takes the ETag, which DigestMismatch compares.
    Result<uint64_t> Size(std::string_view remoteName) override;
    // S3 has no rename: /atomic needs none, since an object appears only once complete.
    Result<void> Rename(std::string_view from, std::string_view to) override;
    Result<std::optional<std::string>> Sha256(std::string_view) override {
        return std::optional<std::string>();
    }
    bool CanResume() override { return false; }
    Result<StoreReceipt, StoreFault> Store(std::string_view remoteName, const StoreOptions& options,
                                           StoreSource& source) override;
    void ForgetConnection() override {}

    // /validate: HEAD of the bucket, and its creation in the account's region when it is
    // missing. A bucket that exists is no failure. Once it is sure, later calls ask nothing.
    Result<void> EnsureBucket();

    // The digest check of /verify after Size: why the ETag HEAD gave for remoteName is not the
    // one the last store of it computed ("The stored object's ETag is X, the MD5 of the bytes
    // sent Y"); empty when it is, or where no digest was computed.
    std::string DigestMismatch(std::string_view remoteName) const;

    // The key of a remote name ("/prefix/a.txt" is "prefix/a.txt").
    static std::string KeyOf(std::string_view remoteName);

  private:
    struct PendingUpload;
    Result<StoreReceipt, StoreFault> PutWhole(const std::string& key,
                                              const std::vector<Header>& metadata,
                                              StoreSource& source);
    Result<StoreReceipt, StoreFault> PutParts(const std::string& key, StoreSource& source);
    Result<void> AbortPending(bool stoppable);

    Requests requests_;
    StoreSettings store_;
    std::unique_ptr<PendingUpload> pending_;
    std::string storedKey_;  // the key of the last store, and the ETag it should have
    std::string storedETag_;
    std::string headETag_;     // the ETag of the last Size
    bool bucketSure_ = false;  // EnsureBucket found or made the bucket
};

// Whether a failure of an S3 request is worth another try: a connection that broke, timed out
// (a 400 RequestTimeout too) or could not be made, and the statuses 500 (InternalError) and
// 503 (SlowDown). Nothing is worth it once a stop signal came.
bool IsPassingFault(const Fault& fault);

}  // namespace net::s3
