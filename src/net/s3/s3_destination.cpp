#include "net/s3/s3_destination.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "codec/base64.h"
#include "codec/sha256.h"
#include "net/s3/s3_reply.h"
#include "posix/stop_signal.h"

namespace net::s3 {
namespace {

using Bytes = std::vector<unsigned char>;

// What a part's body is signed and checked with.
struct PartDigests {
    std::string sha256Hex;
    std::string md5;  // raw bytes; empty without digests
};

// The digests of a body taken as its bytes come, in a pass before it is sent.
class BodyDigests {
  public:
    explicit BodyDigests(bool md5) : md5_(md5) {}
    void Add(const unsigned char* bytes, std::size_t count) {
        sha_.Add(bytes, count);
        if (md5_) md5Hash_.Add(bytes, count);
    }
    // The digests of the bytes added so far; they start afresh after it.
    PartDigests Take() { return {sha_.HexDigest(), md5_ ? md5Hash_.Digest() : ""}; }

  private:
    const bool md5_;
    ::Sha256 sha_;
    Md5 md5Hash_;
};

PartDigests DigestsOf(const Bytes& body) {
    BodyDigests digests(false);
    digests.Add(body.data(), body.size());
    return digests.Take();
}

// The size bytes of the store from offset on, read again from source as the request sends them,
// so a part is never held whole; failed is set where the source could not give them.
Body SourceBody(StoreSource& source, uint64_t offset, uint64_t size, bool& failed) {
    return Body(size, [&source, &failed, offset](uint64_t at, unsigned char* buffer,
                                                 std::size_t capacity, std::size_t& count) {
        if (source.ReadAgain(offset + at, buffer, capacity, count)) return true;
        failed = true;
        return false;
    });
}

std::string Base64Of(std::string_view bytes) {
    char text[64];
    std::size_t length = sizeof text;
    EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text, &length);
    return std::string(text, length);
}

// A PUT of body, signed with its digests; Content-MD5 too where one was made.
Call PutCall(const std::string& key, Body body, const PartDigests& digests,
             std::vector<QueryParameter> query = {}, std::vector<Header> headers = {}) {
    Call call{"PUT", key, std::move(query), std::move(body), digests.sha256Hex,
              std::move(headers)};
    if (!digests.md5.empty()) call.headers.push_back({"Content-MD5", Base64Of(digests.md5)});
    return call;
}

// The ETag S3 gives an object, without its quotes.
std::string Unquoted(std::string_view etag) {
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') {
        etag = etag.substr(1, etag.size() - 2);
    }
    return std::string(etag);
}

// The outcome of a reply that is no success, as a fault.
Fault FaultOf(const Result<Reply>& outcome) {
    return outcome.Ok() ? ReplyFault(outcome.Value()) : outcome.Fault();
}

bool Worked(const Result<Reply>& outcome) { return outcome.Ok() && Succeeded(outcome.Value()); }

std::string ErrorCodeOf(const Result<Reply>& outcome) {
    return outcome.Ok() ? ReplyErrorCode(outcome.Value()) : "";
}

// The part size for a file of size bytes: the one asked for, grown where the file would
// otherwise need more than S3's 10,000 parts.
uint64_t PartSizeFor(uint64_t asked, uint64_t size) {
    const uint64_t least = (size + kMaxParts - 1) / kMaxParts;
    const uint64_t mebibyte = 1ull << 20;
    return std::max(asked, (least + mebibyte - 1) / mebibyte * mebibyte);
}

}  // namespace

bool IsPassingFault(const Fault& fault) {
    if (StopSignal() != 0) return false;
    switch (fault.kind) {
        case ErrorKind::ConnectionLost:
        case ErrorKind::TimedOut:
        case ErrorKind::CannotConnect:
        case ErrorKind::HandshakeCut:
            return true;
        case ErrorKind::Refused:
            return fault.reply.code == 500 || fault.reply.code == 503;
        default:
            return false;
    }
}

// A multipart upload under way, and the parts the server has acknowledged.
struct S3Destination::PendingUpload {
    std::string key;
    std::string uploadId;
    uint64_t partSize = 0;
    struct Part {
        uint64_t size = 0;
        std::string sha256Hex;
        std::string etag;
    };
    std::map<uint32_t, Part> acknowledged;

    std::vector<QueryParameter> Query() const { return {{"uploadId", uploadId}}; }
};

S3Destination::S3Destination(Account account, StoreSettings store)
    : requests_(std::move(account), store.connections, store.slots), store_(store) {}

S3Destination::~S3Destination() {
    if (pending_) (void)AbortPending(false);
}

std::string S3Destination::KeyOf(std::string_view remoteName) {
    while (remoteName.starts_with('/')) remoteName.remove_prefix(1);
    return std::string(remoteName);
}

Result<void> S3Destination::Connect() {
    const auto outcome = requests_.Run({"GET", "", {{"location", ""}}, {}, {}, {}});
    if (Worked(outcome) || ErrorCodeOf(outcome) == "NoSuchBucket") return {};
    return FaultOf(outcome);
}

Result<std::string> S3Destination::LoginFolder() {
    return Fault::Of(ErrorKind::Internal, "An S3 bucket has no login folder");
}

Result<void> S3Destination::Rename(std::string_view, std::string_view) {
    return Fault::Of(ErrorKind::Internal, "S3 has no rename");
}

Result<void> S3Destination::Remove(std::string_view remoteName) {
    const auto outcome = requests_.Run({"DELETE", KeyOf(remoteName), {}, {}, {}, {}});
    if (Worked(outcome) || (outcome.Ok() && outcome.Value().status == 404)) return {};
    return FaultOf(outcome);
}

Result<RemoteFileStat> S3Destination::Stat(std::string_view remoteName) {
    const auto outcome = requests_.Run({"HEAD", KeyOf(remoteName), {}, {}, {}, {}});
    if (!outcome.Ok()) return outcome.Fault();
    const Reply& reply = outcome.Value();
    if (!Succeeded(reply)) return RemoteFileStat{};
    return RemoteFileStat{reply.contentLength,
                          reply.metaMtime ? reply.metaMtime : reply.lastModified};
}

Result<uint64_t> S3Destination::Size(std::string_view remoteName) {
    headETag_.clear();
    const auto outcome = requests_.Run({"HEAD", KeyOf(remoteName), {}, {}, {}, {}});
    if (!Worked(outcome)) return FaultOf(outcome);
    const Reply& reply = outcome.Value();
    if (!reply.contentLength) {
        return Fault::Of(ErrorKind::Internal, "The HEAD answer gives no length");
    }
    headETag_ = Unquoted(reply.etag);
    return *reply.contentLength;
}

Result<void> S3Destination::CheckSentDigest(std::string_view remoteName) {
    const std::string mismatch = DigestMismatch(remoteName);
    if (mismatch.empty()) return {};
    return Fault::Of(ErrorKind::Internal, mismatch);
}

std::string S3Destination::DigestMismatch(std::string_view remoteName) const {
    if (storedETag_.empty() || storedKey_ != KeyOf(remoteName) || headETag_ == storedETag_) {
        return {};
    }
    const bool multipart = storedETag_.find('-') != std::string::npos;
    return "The stored object's ETag is " + headETag_ + ", the MD5 of the " +
           (multipart ? "parts' MD5s " : "bytes sent ") + storedETag_;
}

Result<void> S3Destination::EnsureBucket() {
    if (bucketSure_) return {};
    const auto head = requests_.Run({"HEAD", "", {}, {}, {}, {}});
    bucketSure_ = Worked(head);
    if (bucketSure_) return {};
    if (!head.Ok() || head.Value().status != 404) return FaultOf(head);
    // Outside us-east-1 the bucket names its region.
    const std::string& region = requests_.GetAccount().region;
    std::string text;
    if (region != kDefaultRegion) {
        text =
            "<CreateBucketConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
            "<LocationConstraint>" +
            XmlEscape(region) + "</LocationConstraint></CreateBucketConfiguration>";
    }
    const Bytes body(text.begin(), text.end());
    const auto made = requests_.Run(PutCall("", Body(body), DigestsOf(body)));
    bucketSure_ = Worked(made) || ErrorCodeOf(made) == "BucketAlreadyOwnedByYou";
    if (bucketSure_) return {};
    return FaultOf(made);
}

Result<StoreReceipt, StoreFault> S3Destination::Store(std::string_view remoteName,
                                                      const StoreOptions& options,
                                                      StoreSource& source) {
    const std::string key = KeyOf(remoteName);
    storedKey_ = key;
    storedETag_.clear();
    // An upload kept for the retry of another key is given up.
    if (pending_ && pending_->key != key) (void)AbortPending(true);
    std::vector<Header> metadata;
    if (options.modified) {
        metadata.push_back({"x-amz-meta-mtime", std::to_string(*options.modified)});
    }
    if (options.size < store_.partSize) return PutWhole(key, metadata, source);
    if (!pending_) {
        const auto started = requests_.Run({"POST", key, {{"uploads", ""}}, {}, {}, metadata});
        const auto id = started.Ok() && Succeeded(started.Value())
                            ? ParseUploadId(started.Value().body)
                            : std::nullopt;
        if (!id) {
            const uint32_t status = started.Ok() ? started.Value().status : 0;
            if (started.Ok() && Succeeded(started.Value())) {
                return StoreFault{StoreStage::Open,
                                  Fault::Of(ErrorKind::Internal,
                                            "The answer to a new multipart upload has no UploadId"),
                                  status};
            }
            return StoreFault{StoreStage::Open, FaultOf(started), status};
        }
        pending_ = std::make_unique<PendingUpload>();
        pending_->key = key;
        pending_->uploadId = *id;
        pending_->partSize = PartSizeFor(store_.partSize, options.size);
    }
    return PutParts(key, source);
}

Result<StoreReceipt, StoreFault> S3Destination::PutWhole(const std::string& key,
                                                         const std::vector<Header>& metadata,
                                                         StoreSource& source) {
    // The digests come first, the signed SHA-256 being a header; the bytes are read again as
    // they go.
    BodyDigests digesting(store_.digests);
    uint64_t size = 0;
    for (;;) {
        std::span<const unsigned char> block;
        if (!source.Next(block)) return StoreFault{StoreStage::Source, {}, 0};
        if (block.empty()) break;
        digesting.Add(block.data(), block.size());
        size += block.size();
        source.Took(block.size());
    }
    source.Sent();
    const PartDigests digests = digesting.Take();
    bool sourceFailed = false;
    const auto outcome = requests_.Run(
        PutCall(key, SourceBody(source, 0, size, sourceFailed), digests, {}, metadata));
    if (sourceFailed) return StoreFault{StoreStage::Source, {}, 0};
    if (!Worked(outcome)) {
        return StoreFault{outcome.Ok() ? StoreStage::Final : StoreStage::Body, FaultOf(outcome),
                          outcome.Ok() ? outcome.Value().status : 0};
    }
    if (store_.digests) storedETag_ = HexText(digests.md5);
    if (store_.digests && Unquoted(outcome.Value().etag) != storedETag_) {
        return StoreFault{
            StoreStage::Final,
            Fault::Of(ErrorKind::Internal, "The server's ETag " + outcome.Value().etag +
                                               " is not the MD5 of the bytes sent"),
            outcome.Value().status};
    }
    return StoreReceipt{outcome.Value().status};
}

Result<StoreReceipt, StoreFault> S3Destination::PutParts(const std::string& key,
                                                         StoreSource& source) {
    PendingUpload& upload = *pending_;
    struct InFlight {
        uint32_t number;
        uint64_t size;
        PartDigests digests;
    };
    std::map<Requests::Ticket, InFlight> inFlight;
    std::string md5s;              // the parts' raw MD5s in order, for the multipart ETag
    std::optional<Fault> failure;  // the first one
    bool sourceFailed = false;     // a read of the source, or a read again of a part, failed
    uint32_t partCount = 0;

    // Takes the answer of one part that ended.
    const auto take = [&](Requests::Ticket ticket, const Result<Reply>& outcome) {
        const auto found = inFlight.find(ticket);
        if (found == inFlight.end()) {
            if (!failure) failure = FaultOf(outcome);
            return;
        }
        if (Worked(outcome)) {
            upload.acknowledged[found->second.number] = {
                found->second.size, found->second.digests.sha256Hex, outcome.Value().etag};
        } else if (!failure) {
            failure = FaultOf(outcome);
        }
        inFlight.erase(found);
    };
    const auto collect = [&] {
        const auto [ticket, outcome] = requests_.Next();
        take(ticket, outcome);
    };
    // Keeps the parts in flight moving while the next one is digested: libcurl works only when
    // called.
    const auto drain = [&] {
        for (const auto& [ticket, outcome] : requests_.Poll()) take(ticket, outcome);
    };
    // The digests of the part being read, taken as its bytes come; the part is then sent by
    // reading it again, so no part is held in memory.
    BodyDigests digesting(store_.digests);
    uint64_t filled = 0;
    // Sends the part just digested, unless the server acknowledged the very same bytes before.
    const auto send = [&] {
        const uint32_t number = ++partCount;
        const uint64_t size = filled;
        filled = 0;
        PartDigests digests = digesting.Take();
        md5s += digests.md5;
        const auto done = upload.acknowledged.find(number);
        if (done != upload.acknowledged.end() && done->second.size == size &&
            done->second.sha256Hex == digests.sha256Hex) {
            return;
        }
        upload.acknowledged.erase(number);
        // A slot of the run's limit, answering this upload's own parts while there is none.
        while (!failure && !requests_.TakeSlot()) {
            if (requests_.Running() > 0) {
                collect();
            } else {
                requests_.WaitForSlot();
                break;
            }
        }
        if (failure) return;
        std::vector<QueryParameter> query = upload.Query();
        query.push_back({"partNumber", std::to_string(number)});
        const uint64_t offset = static_cast<uint64_t>(number - 1) * upload.partSize;
        const Requests::Ticket ticket = requests_.Start(
            PutCall(key, SourceBody(source, offset, size, sourceFailed), digests, query));
        inFlight.emplace(ticket, InFlight{number, size, std::move(digests)});
    };

    while (!failure) {
        std::span<const unsigned char> block;
        if (!source.Next(block)) {
            sourceFailed = true;
            break;
        }
        if (block.empty()) break;
        std::size_t used = 0;
        while (used < block.size() && !failure) {
            const std::size_t count = static_cast<std::size_t>(
                std::min<uint64_t>(upload.partSize - filled, block.size() - used));
            digesting.Add(block.data() + used, count);
            filled += count;
            used += count;
            if (filled == upload.partSize) send();
        }
        if (!failure) source.Took(block.size());
        drain();
    }
    if (!failure && !sourceFailed && (filled > 0 || partCount == 0)) send();
    while (!inFlight.empty() && !failure) collect();

    if (failure || sourceFailed) {
        requests_.CancelAll();
        const bool keep = !sourceFailed && IsPassingFault(*failure);
        if (!keep) (void)AbortPending(StopSignal() == 0);
        if (sourceFailed) return StoreFault{StoreStage::Source, {}, 0};
        return StoreFault{StoreStage::Body, *failure, failure->reply.code};
    }
    source.Sent();

    std::vector<CompletedPart> parts;
    for (uint32_t number = 1; number <= partCount; ++number) {
        parts.push_back({number, upload.acknowledged[number].etag});
    }
    const std::string text = CompleteMultipartUploadBody(parts);
    const Bytes body(text.begin(), text.end());
    const auto completed =
        requests_.Run({"POST", key, upload.Query(), Body(body), DigestsOf(body).sha256Hex, {}});
    if (!Worked(completed)) {
        const Fault fault = FaultOf(completed);
        if (!IsPassingFault(fault)) (void)AbortPending(StopSignal() == 0);
        return StoreFault{StoreStage::Final, fault, completed.Ok() ? completed.Value().status : 0};
    }
    pending_.reset();
    const uint32_t status = completed.Value().status;
    if (store_.digests) {
        Md5 whole;
        whole.Add(md5s.data(), md5s.size());
        storedETag_ = whole.HexDigest() + "-" + std::to_string(partCount);
        // Ceph's RADOS Gateway 16 answers with an empty ETag here (its HEAD gives the right
        // one), so only a given one is compared; /verify's HEAD checks the stored object.
        const auto etag = ParseCompletedETag(completed.Value().body);
        if (etag && !etag->empty() && Unquoted(*etag) != storedETag_) {
            return StoreFault{
                StoreStage::Final,
                Fault::Of(ErrorKind::Internal,
                          "The server's ETag " + *etag + " is not the MD5 of the parts' MD5s"),
                status};
        }
    }
    return StoreReceipt{status};
}

Result<void> S3Destination::AbortPending(bool stoppable) {
    if (!pending_) return {};
    requests_.CancelAll();
    const std::unique_ptr<PendingUpload> upload = std::move(pending_);
    const auto outcome =
        requests_.Run({"DELETE", upload->key, upload->Query(), {}, {}, {}}, stoppable);
    if (Worked(outcome) || (outcome.Ok() && outcome.Value().status == 404)) return {};
    return FaultOf(outcome);
}

}  // namespace net::s3
