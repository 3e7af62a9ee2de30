// SFTP stores: OpenFile starts one, Write feeds it, Close ends it.
//
// Each full buffer goes out as one SSH_FXP_WRITE without waiting for the server, up to
// kInFlight writes are outstanding, and the SSH_FXP_CLOSE goes out with the last write, in the
// same send; the status replies are read as they come. So the stream is not held to one write per
// round trip, and a small file costs two round trips: the open, then its writes and close together.
// A store that keeps the modification time sends an SSH_FXP_FSETSTAT right before the close, in
// that same send; the server's refusal of it is noted, and the store's outcome stands.
#include <libssh/sftp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/fault.h"
#include "net/sftp/sftp_channel.h"
#include "net/sftp/sftp_connection.h"
#include "net/destination.h"
#include "posix/stop_signal.h"

namespace {

// The data of one write request, and how many may be outstanding. OpenSSH's server takes
// requests of up to 256 KiB and opens a 2 MiB channel window; 16 of 128 KiB keep it full
// (32 KiB requests measured a little slower, 252 KiB ones no faster).
constexpr std::size_t kRequestBytes = 128 * 1024;
constexpr std::size_t kInFlight = 16;

// New files get these permissions; the server's umask applies on top.
constexpr uint32_t kFileMode = 0644;

class SftpFile : public StoreStream {
  public:
    SftpFile(SftpChannel& channel, StoreTime* time) : channel_(channel), time_(time) {}

    // Opens path for writing at offset: created, and truncated when offset is 0.
    bool Open(const char* path, uint64_t offset);
    bool Write(const void* data, std::size_t length, std::size_t& taken) override;
    bool Close() override;

  private:
    bool SendWrite(bool closing);
    std::size_t AddClosing(std::size_t at);
    bool SendClosing();
    bool SendPacked(std::size_t bytes, uint32_t writeId);
    bool TakeReply();
    void Record();
    bool Fail() const;

    SftpChannel& channel_;
    StoreTime* const time_;   // the modification time to set; null: none
    std::string handle_;      // the server's handle of the open file
    uint32_t setStatId_ = 0;  // the FSETSTAT's id once sent
    uint32_t closeId_ = 0;

    // The write being filled: its header, then up to kRequestBytes of data.
    std::size_t headerBytes_ = 0;
    std::vector<unsigned char> request_;
    std::size_t filled_ = 0;
    uint64_t offset_ = 0;

    // The first failure: a refusal (the server's status) or a broken channel. Once set, no more
    // data is sent.
    bool failed_ = false;
    net::Fault fault_;
};

void SftpFile::Record() {
    if (failed_) return;
    failed_ = true;
    fault_ = TakeFault();
}

bool SftpFile::Fail() const {
    if (fault_.kind == net::ErrorKind::Refused) {
        SetServerRefusal(fault_.text, fault_.reply.retryAfterSeconds);
    } else {
        SetLayerError(fault_.kind, fault_.text);
    }
    return false;
}

// Reads one reply to the store's requests; a refusal is recorded, and the store goes on to
// read the others.
bool SftpFile::TakeReply() {
    SftpReply reply;
    if (!channel_.Read(reply)) {
        Record();
        return false;
    }
    if (reply.type == SSH_FXP_STATUS && setStatId_ != 0 && reply.id == setStatId_) {
        if (!CheckSftpStatus(reply)) time_->refused = true;
        return true;
    }
    if (reply.type == SSH_FXP_STATUS && CheckSftpStatus(reply)) return true;
    if (reply.type != SSH_FXP_STATUS) {
        SetLayerError(net::ErrorKind::ConnectionLost,
                      "The SFTP server answered a write with a reply of the wrong kind");
    }
    Record();
    return false;
}

bool SftpFile::Open(const char* path, uint64_t offset) {
    // SSH_FXP_OPEN: string filename, uint32 pflags, attributes (their flags, the permissions).
    SftpRequest open(SSH_FXP_OPEN, channel_.NextId());
    open.AddString(path);
    open.AddUint32(SSH_FXF_WRITE | SSH_FXF_CREAT | (offset == 0 ? SSH_FXF_TRUNC : 0));
    open.AddUint32(SSH_FILEXFER_ATTR_PERMISSIONS);
    open.AddUint32(kFileMode);
    SftpReply reply;
    if (!channel_.Call(open, reply)) return false;
    if (reply.type == SSH_FXP_STATUS) {
        if (!CheckSftpStatus(reply)) return false;
    } else if (reply.type == SSH_FXP_HANDLE) {
        handle_ = reply.String();
    }
    if (handle_.empty() || !reply.Ok()) {
        SetLayerError(net::ErrorKind::ConnectionLost, "The SFTP server gave no file handle");
        return false;
    }
    offset_ = offset;
    // uint32 length, byte type, uint32 id, string handle, uint64 offset, string data.
    headerBytes_ = 4 + 1 + 4 + 4 + handle_.size() + 8 + 4;
    // Room for a full write and what closes the store after it: the close (uint32 length, byte
    // type, uint32 id, string handle) and the FSETSTAT before it (those, and uint32 flags,
    // uint32 atime, uint32 mtime).
    request_.resize(headerBytes_ + kRequestBytes + 2 * (4 + 1 + 4 + 4 + handle_.size()) + 12);
    request_[4] = SSH_FXP_WRITE;
    PutUint32(&request_[9], static_cast<uint32_t>(handle_.size()));
    std::memcpy(&request_[13], handle_.data(), handle_.size());
    return true;
}

// Sends the filled buffer as one write request, first making room among the outstanding ones.
// The last write of a store carries what closes it right behind it, in the same send: one packet
// and one wake-up of the server for a small file's data and close.
bool SftpFile::SendWrite(bool closing) {
    while (channel_.Outstanding() >= kInFlight) {
        if (!TakeReply()) return false;
    }
    const uint32_t id = channel_.NextId();
    PutUint32(&request_[0], static_cast<uint32_t>(headerBytes_ - 4 + filled_));
    PutUint32(&request_[5], id);
    PutUint32(&request_[headerBytes_ - 12], static_cast<uint32_t>(offset_ >> 32));
    PutUint32(&request_[headerBytes_ - 8], static_cast<uint32_t>(offset_));
    PutUint32(&request_[headerBytes_ - 4], static_cast<uint32_t>(filled_));
    std::size_t total = headerBytes_ + filled_;
    if (closing) total = AddClosing(total);
    if (!SendPacked(total, id)) return false;
    offset_ += filled_;
    filled_ = 0;
    // Replies that have already come are taken now, so the window stays open.
    while (!closing && channel_.Outstanding() > 0 && channel_.ReplyWaiting()) {
        if (!TakeReply()) return false;
    }
    return true;
}

// Writes the requests that close the store into request_ from at on: with a time to keep, an
// FSETSTAT of it, then the close. Returns where they end.
std::size_t SftpFile::AddClosing(std::size_t at) {
    const auto add = [this, &at](SftpRequest& request) {
        const std::vector<unsigned char>& bytes = request.Bytes();
        std::memcpy(&request_[at], bytes.data(), bytes.size());
        at += bytes.size();
        return request.Id();
    };
    // After a failure the time is not set: only the close goes.
    if (time_ != nullptr && !failed_) {
        // SSH_FXP_FSETSTAT: string handle, attributes with the access and modification times.
        SftpRequest setStat(SSH_FXP_FSETSTAT, channel_.NextId());
        setStat.AddString(handle_);
        setStat.AddUint32(SSH_FILEXFER_ATTR_ACMODTIME);
        setStat.AddUint32(static_cast<uint32_t>(time_->modified));
        setStat.AddUint32(static_cast<uint32_t>(time_->modified));
        setStatId_ = add(setStat);
    }
    SftpRequest close(SSH_FXP_CLOSE, channel_.NextId());
    close.AddString(handle_);
    closeId_ = add(close);
    return at;
}

// Sends bytes of request_ in one send: a write (writeId; 0 for none) and, once AddClosing has
// run, the requests after it.
bool SftpFile::SendPacked(std::size_t bytes, uint32_t writeId) {
    const unsigned char* data = request_.data();
    bool sent;
    if (closeId_ == 0) {
        sent = channel_.Send(data, bytes, {writeId});
    } else if (setStatId_ == 0) {
        sent = writeId != 0 ? channel_.Send(data, bytes, {writeId, closeId_})
                            : channel_.Send(data, bytes, {closeId_});
    } else {
        sent = writeId != 0 ? channel_.Send(data, bytes, {writeId, setStatId_, closeId_})
                            : channel_.Send(data, bytes, {setStatId_, closeId_});
    }
    if (!sent) Record();
    return sent;
}

// Sends what closes the store when no data is left to go with it.
bool SftpFile::SendClosing() {
    // The requests go where a write's header would stand; no write is pending.
    return SendPacked(AddClosing(0), 0);
}

bool SftpFile::Write(const void* data, std::size_t length, std::size_t& taken) {
    taken = 0;
    if (!failed_ && StopSignal() != 0) {
        channel_.BreakForStop();
        Record();
    }
    if (failed_) return Fail();
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t left = length;
    while (left > 0) {
        const std::size_t take = std::min<std::size_t>(left, kRequestBytes - filled_);
        std::memcpy(&request_[headerBytes_ + filled_], bytes, take);
        filled_ += take;
        bytes += take;
        left -= take;
        if (filled_ == kRequestBytes && !SendWrite(false)) return Fail();
    }
    taken = length;
    return true;
}

bool SftpFile::Close() {
    // The close goes out even after a refused write, so the server lets go of the file; its
    // status is the server's last word on the store.
    if (!failed_ && filled_ > 0) {
        SendWrite(true);
    } else {
        SendClosing();
    }
    while (channel_.Outstanding() > 0 && !channel_.Broken()) TakeReply();
    return failed_ ? Fail() : true;
}

}  // namespace

std::unique_ptr<StoreStream> SftpConnection::OpenFile(const char* path, uint64_t offset,
                                                      StoreTime* time) {
    if (!EnsureSession()) return nullptr;
    auto file = std::make_unique<SftpFile>(*channel, time);
    if (!file->Open(path, offset)) return nullptr;
    return file;
}
