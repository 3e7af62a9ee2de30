// The one interface the transfer layer calls for every protocol: a Destination is one worker's
// connection to the server, owned by that worker and used by one thread at a time.
//
// How a protocol plugs in: write a class in its own folder (src/net/NAME/) that derives from
// Destination, translates its library's results into net::Fault values once, where each call
// fails, and keeps its library's headers in that folder; add its scheme to the factory
// (net/factory/connect.cpp), the one place that names the protocol folders, and its row to the
// per-protocol traits the transfer layer reads without connecting (transfer/protocol_traits.cpp).
// Every operation is synchronous and prints nothing. Failure contracts are on each method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/result.h"

// What a server tells, or is told, of a stored file's size and modification time: for a run that
// sends only what the server lacks (/update), and one that keeps modification times (/keeptime).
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

namespace net {

// The folders the run's destinations are making or have made, shared by all of them (see
// transfer/folder_record.h), so that a missing folder is made once whichever worker needs it.
class FolderClaims {
  public:
    enum class Claim {
        Made,  // another destination has made the folder: it exists
        Yours  // the caller is to make it, then call Finish
    };
    virtual Claim ClaimFolder(const std::string& folder, const void* maker) = 0;
    virtual void Finish(const std::string& folder, const void* maker, bool made) = 0;

  protected:
    ~FolderClaims() = default;
};

// Where a store's bytes come from, and where its progress goes.
class StoreSource {
  public:
    // The server took the store (the STOR, the open, the request head): blocks are asked next.
    virtual void Started() {}
    // The next block to send, valid until the next call; empty at the end. False when the
    // source could not be read: the source has said why itself, and the store ends.
    virtual bool Next(std::span<const unsigned char>& block) = 0;
    // The server side took bytes of the block Next gave last: all of it, or, when the write
    // failed, as many as it took before it failed.
    virtual void Took(std::size_t bytes) = 0;
    // Every byte went; the server's final word comes next.
    virtual void Sent() {}
    // Reads again bytes that Next gave before, for a protocol that digests a body in one pass
    // and sends it in another (S3): up to capacity of them, from offset bytes after the store's
    // first byte, into buffer; count is 0 only past the end. No progress is counted. False when
    // they cannot be read, or are no longer there (the file shrank): the source has said why.
    virtual bool ReadAgain(uint64_t offset, unsigned char* buffer, std::size_t capacity,
                           std::size_t& count) = 0;

  protected:
    ~StoreSource() = default;
};

struct StoreOptions {
    uint64_t offset = 0;  // keep the first offset bytes of the remote file (CanResume only)
    uint64_t size = 0;    // the source's length from offset on, which HTTP announces
    bool post = false;    // HTTP: POST instead of PUT
    // The modification time (seconds since the epoch) the stored file is to get, where the
    // protocol sets it as part of the store (SFTP: FSETSTAT before the close); others ignore it
    // (FTP sets it afterwards: SetModified).
    std::optional<int64_t> modified;
};

struct StoreReceipt {
    uint32_t status = 0;       // the server's final status number (HTTP); 0 where it has none
    bool timeRefused = false;  // the server would not set options.modified
};

// Where a store that failed ended.
enum class StoreStage {
    Open,    // it never started: the server refused or could not be reached
    Body,    // a block could not be handed over
    Source,  // the source could not be read (fault is empty: the source told why)
    Final,   // every byte went, and the server did not keep the file
};

struct StoreFault {
    StoreStage stage = StoreStage::Open;
    Fault fault;
    uint32_t status = 0;  // Final: the server's status number where one came (HTTP), else 0
};

class Destination {
  public:
    virtual ~Destination() = default;

    // Connects and logs in (FTP, SFTP); HTTP records the server and makes no traffic. Called
    // again after a failure, it tries afresh.
    virtual Result<void> Connect() = 0;

    // The folder the login starts in, as an absolute path (FTP: PWD; SFTP: REALPATH of ".").
    // HTTP has none and fails.
    virtual Result<std::string> LoginFolder() = 0;

    // Whether the login can go with a request at all (an HTTP Authorization header can be
    // made of it). Asked before each file; nothing is sent.
    virtual Result<void> CheckLogin() { return {}; }

    // The size and the modification time of a stored file, each where the server tells it (FTP:
    // SIZE and MDTM; SFTP: a stat; HTTP: HEAD's Content-Length and Last-Modified). A part the
    // server refuses to tell (a file that is not there, a command it lacks) stays unknown; fails
    // only when the connection failed.
    virtual Result<RemoteFileStat> Stat(std::string_view remoteName) = 0;

    // Gives a stored file a modification time afterwards (FTP: MFMT where FEAT lists it): false,
    // and nothing sent, where the server cannot; a refusal fails.
    virtual Result<bool> SetModified(std::string_view /*remoteName*/, int64_t /*modified*/) {
        return false;
    }

    // After Size: whether the server's digest of the stored file (S3's ETag) is the one computed
    // while it was sent; a fault saying why not. Nothing where the protocol keeps no such digest.
    virtual Result<void> CheckSentDigest(std::string_view /*remoteName*/) { return {}; }

    // Makes sure every folder of remoteName's folder (everything before its last '/') exists:
    // from the root down, each is entered (FTP: CWD; SFTP: a stat) or, where that is refused,
    // created (MKD, MKDIR; WebDAV: MKCOL alone, where any answer passes). A folder that exists is
    // no failure. The folders walked last are remembered, so the files of one folder cost
    // folder requests for the first of them only; a folder another destination of the run
    // made (ShareFolders) is not made again. A fault of the connection fails the walk: a folder
    // is made only where the server refused to enter it.
    // Where there are no folders (S3), the container (the bucket) is made sure of instead.
    virtual Result<void> EnsureFolderOf(std::string_view remoteName);

    // Shares the run's record of folders being made; null: this destination is alone.
    void ShareFolders(FolderClaims* claims) { claims_ = claims; }

    // Removes a file. Failing leaves it as it was.
    virtual Result<void> Remove(std::string_view remoteName) = 0;

    // The size in bytes of a stored file (FTP: SIZE; SFTP: a stat; HTTP: HEAD's Content-Length);
    // a folder has none. While a store of remoteName is unfinished, the size of what it has
    // stored, which a continued store keeps.
    virtual Result<uint64_t> Size(std::string_view remoteName) = 0;

    // Renames from to to, as one request: FTP RNFR, then RNTO once RNFR is accepted; SFTP
    // posix-rename where the server lists it, else a plain rename, which OpenSSH refuses over an
    // existing file; WebDAV MOVE with "Overwrite: T". Whether an existing to is replaced is the
    // server's choice (transfer/replacing_rename.h makes sure of it); a refusal leaves both as
    // they were.
    virtual Result<void> Rename(std::string_view from, std::string_view to) = 0;

    // Gives up the store of remoteName for good: what an unfinished store of it keeps under
    // another name (FTP's stand-in for a name libcurl cannot store to) is removed; remoteName
    // itself stays as it is. Nothing where the protocol keeps nothing elsewhere.
    virtual Result<void> AbandonStore(std::string_view /*remoteName*/) { return {}; }

    // The server's SHA-256 of a stored file in lower-case hex; nullopt where the server offers
    // none (FTP: FEAT without HASH SHA-256; SFTP and HTTP never). A refusal, or a reply that is
    // not a digest, fails.
    virtual Result<std::optional<std::string>> Sha256(std::string_view remoteName) = 0;

    // Whether a store can continue a file part way (FTP: FEAT lists REST STREAM; SFTP: always;
    // HTTP: never). False where the server cannot be asked.
    virtual bool CanResume() = 0;

    // Stores the source under remoteName: from offset 0 it replaces what is there; from a larger
    // offset it keeps the remote file's first offset bytes and writes on from there. The blocks
    // are pulled from source, each handed over whole before the next is asked for.
    virtual Result<StoreReceipt, StoreFault> Store(std::string_view remoteName,
                                                   const StoreOptions& options,
                                                   StoreSource& source) = 0;

    // Forgets what the connection knew (the folders walked) after it broke, before a retry makes
    // a new one.
    virtual void ForgetConnection() { validatedFolder_.clear(); }

  protected:
    // The folder steps of EnsureFolderOf. EnterFolder: true when entered, false when the server
    // refused (the folder is then made), a fault when the connection failed; a protocol without
    // entering answers false at once. MakeFolder creates one folder. A destination whose
    // EnsureFolderOf walks no folders needs neither.
    virtual Result<bool> EnterFolder(const std::string& /*folder*/) { return true; }
    virtual Result<void> MakeFolder(const std::string& /*folder*/) { return {}; }
    // The folders of a remote name (HTTP: without the query).
    virtual std::string_view FolderPath(std::string_view remoteName) { return remoteName; }

  private:
    Result<void> MakeSharedFolder(const std::string& folder);

    FolderClaims* claims_ = nullptr;
    // The last folder made sure of, or the ancestor of it that the next walk kept; empty at
    // start.
    std::string validatedFolder_;
};

// Where a walk to folder starts, given validated, the last folder walked: validated itself when
// folder is validated or lies below it; otherwise validated cut back to the deepest folder it
// shares with folder (the empty root when none). Paths have a '/' before each element and none
// at the end.
std::string_view KeptValidatedFolder(std::string_view validated, std::string_view folder);

}  // namespace net

// --- For the protocols' own stores; private to src/net ---
// Each protocol's Destination::Store opens its stream and hands it to PumpStore, so the body
// loop is written once for all of them.

class StoreStream {
  public:
    virtual ~StoreStream() = default;

    // Hands length bytes over and returns once all are taken; taken is how many were, also when
    // it fails (the fault set, net/fault.h).
    virtual bool Write(const void* data, std::size_t length, std::size_t& taken) = 0;

    // Ends the store and waits for the server's final word; false, with the fault set, when the
    // store broke or the server did not keep the file. Called once, also after a failed write.
    virtual bool Close() = 0;

    // The server's final status number where the protocol has one (HTTP), else 0.
    virtual uint32_t Status() const { return 0; }
};

// Feeds the blocks of source to stream until the source ends, then closes the stream. A source
// or write failure closes the stream too (its outcome then unasked); the fault is the write's.
net::Result<net::StoreReceipt, net::StoreFault> PumpStore(StoreStream& stream,
                                                          net::StoreSource& source);

// The operations FTP and SFTP answer alike, over a connection whose calls return false with the
// fault set: LoginFolder, EnterFolder (a refusal: not a folder to enter), CreateFolder,
// DeleteFile, FileSize, FileStat and RenameFile. The protocol's destination makes connection_
// (Connect) and adds what differs.
template <typename Connection>
class FileServerDestination : public net::Destination {
  public:
    net::Result<std::string> LoginFolder() override {
        std::string folder;
        if (!connection_->LoginFolder(folder)) return TakeFault();
        return folder;
    }
    net::Result<void> Remove(std::string_view remoteName) override {
        return Outcome(connection_->DeleteFile(std::string(remoteName).c_str()));
    }
    net::Result<uint64_t> Size(std::string_view remoteName) override {
        uint64_t size = 0;
        if (!connection_->FileSize(std::string(remoteName).c_str(), size)) return TakeFault();
        return size;
    }
    net::Result<RemoteFileStat> Stat(std::string_view remoteName) override {
        RemoteFileStat stat;
        if (!connection_->FileStat(std::string(remoteName).c_str(), stat)) return TakeFault();
        return stat;
    }
    net::Result<void> Rename(std::string_view from, std::string_view to) override {
        return Outcome(
            connection_->RenameFile(std::string(from).c_str(), std::string(to).c_str()));
    }

  protected:
    net::Result<bool> EnterFolder(const std::string& folder) override {
        if (connection_->EnterFolder(folder.c_str())) return true;
        net::Fault fault = TakeFault();
        if (fault.kind == net::ErrorKind::Refused) return false;
        return fault;
    }
    net::Result<void> MakeFolder(const std::string& folder) override {
        return Outcome(connection_->CreateFolder(folder.c_str()));
    }

    std::unique_ptr<Connection> connection_;
};
