// SFTP stores: OpenFile starts one, InternetWriteFile feeds it, InternetCloseHandle ends it.
//
// A store is the three requests of the SFTP protocol (version 3) on the connection's SFTP
// channel, written and read here rather than through libssh's sftp_open, sftp_write and
// sftp_close: those wait for the server's answer to each request before the next one goes out,
// so a store would move one write per round trip, and a small file would cost three round
// trips. Here each full buffer goes out as one SSH_FXP_WRITE without waiting, up to kInFlight
// writes are outstanding, the SSH_FXP_CLOSE follows the last write at once, and the status
// replies are read off the channel as they come. Every reply is read before the store ends, so
// libssh's own requests find the channel as they left it.
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "net/internet.h"
#include "net/layer_errors.h"
#include "net/sftp_connection.h"
#include "net/ssh_errors.h"
#include "posix/stop_signal.h"

namespace {

// The data of one write request, and how many may be outstanding. OpenSSH's server takes
// requests of up to 256 KiB; 32 of 64 KiB keep its 2 MiB channel window full.
constexpr std::size_t kRequestBytes = 64 * 1024;
constexpr std::size_t kInFlight = 32;

// New files get these permissions; the server's umask applies on top.
constexpr uint32_t kFileMode = 0644;

// The longest reply read: a status with its message, or a handle (OpenSSH's are 4 bytes).
constexpr uint32_t kReplyLimit = 64 * 1024;

void PutUint32(unsigned char* out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

void PutUint64(unsigned char* out, uint64_t value) {
    PutUint32(out, static_cast<uint32_t>(value >> 32));
    PutUint32(out + 4, static_cast<uint32_t>(value));
}

uint32_t GetUint32(const unsigned char* in) {
    return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

// A request packet: uint32 length, byte type, uint32 id, then the fields added.
class Request {
  public:
    Request(uint8_t type, uint32_t id) : bytes_(9) {
        bytes_[4] = type;
        PutUint32(&bytes_[5], id);
    }
    void AddUint32(uint32_t value) {
        bytes_.resize(bytes_.size() + 4);
        PutUint32(&bytes_[bytes_.size() - 4], value);
    }
    void AddString(std::string_view text) {
        AddUint32(static_cast<uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    // The finished packet.
    const std::vector<unsigned char>& Bytes() {
        PutUint32(bytes_.data(), static_cast<uint32_t>(bytes_.size() - 4));
        return bytes_;
    }

  private:
    std::vector<unsigned char> bytes_;
};

class SftpFile : public InternetHandle {
  public:
    static constexpr HandleKind kKind = HandleKind::SftpFile;

    explicit SftpFile(SftpConnection& connection)
        : InternetHandle(kKind), connection_(connection), channel_(connection.sftp->channel) {}

    // Opens path for writing at offset: created, and truncated when offset is 0.
    bool Open(const char* path, uint64_t offset);
    bool Write(const void* data, uint32_t length, uint32_t* written) override;
    bool Close() override;

  private:
    uint32_t NextId() { return ++connection_.sftp->id_counter; }
    bool Send(const unsigned char* bytes, std::size_t count, uint32_t id);
    bool SendWrite();
    bool ReadReply();
    bool ReadExactly(unsigned char* out, uint32_t count);
    void Drain();
    void Break(uint32_t code, const std::string& text);
    bool Fail() const;

    SftpConnection& connection_;
    ssh_channel channel_;
    std::string handle_;  // the server's handle of the open file
    bool opened_ = false;

    // The write being filled: its header, then up to kRequestBytes of data.
    std::size_t headerBytes_ = 0;
    std::vector<unsigned char> request_;
    std::size_t filled_ = 0;
    uint64_t offset_ = 0;
    std::vector<uint32_t> outstanding_;  // ids of the requests not answered yet

    // The first failure: a refusal (the server's status) or a broken connection. Once set,
    // no more data is sent.
    bool failed_ = false;
    bool broken_ = false;  // the channel can no longer be read in step
    uint32_t errorCode_ = 0;
    std::string errorText_;
};

// Records the first failure. A refusal is ERROR_INTERNET_EXTENDED_ERROR with the status text;
// anything else leaves the channel out of step, so the connection is given up.
void SftpFile::Break(uint32_t code, const std::string& text) {
    if (code != ERROR_INTERNET_EXTENDED_ERROR && !broken_) {
        broken_ = true;
        ssh_silent_disconnect(connection_.ssh);
        // Disconnecting frees the session's channels, the SFTP channel among them: it is
        // forgotten, so that later requests fail on it and sftp_free does not free it again.
        channel_ = nullptr;
        connection_.sftp->channel = nullptr;
    }
    if (failed_) return;
    failed_ = true;
    errorCode_ = code;
    errorText_ = text;
}

bool SftpFile::Fail() const {
    if (errorCode_ == ERROR_INTERNET_EXTENDED_ERROR) {
        SetServerRefusal(errorText_);
    } else {
        SetLayerError(errorCode_, errorText_);
    }
    return false;
}

bool SftpFile::Send(const unsigned char* bytes, std::size_t count, uint32_t id) {
    if (broken_) return false;
    if (ssh_channel_write(channel_, bytes, static_cast<uint32_t>(count)) !=
        static_cast<int>(count)) {
        Break(ERROR_INTERNET_CONNECTION_ABORTED,
              std::string("The SFTP store broke: ") + ssh_get_error(connection_.ssh));
        return false;
    }
    outstanding_.push_back(id);
    return true;
}

bool SftpFile::ReadExactly(unsigned char* out, uint32_t count) {
    const int timeout = connection_.stallMs != 0 ? static_cast<int>(connection_.stallMs) : -1;
    while (count > 0) {
        const int got = ssh_channel_read_timeout(channel_, out, count, 0, timeout);
        if (got < 0 || (got == 0 && ssh_channel_is_eof(channel_))) {
            Break(ERROR_INTERNET_CONNECTION_ABORTED,
                  std::string("The SFTP store broke: ") + ssh_get_error(connection_.ssh));
            return false;
        }
        if (got == 0) {
            Break(ERROR_INTERNET_TIMEOUT, "Operation timed out: no data moved for " +
                                              std::to_string(connection_.stallMs) + " ms");
            return false;
        }
        out += got;
        count -= static_cast<uint32_t>(got);
    }
    return true;
}

// Reads one reply to an outstanding request: a status, or the handle of the open.
bool SftpFile::ReadReply() {
    unsigned char head[9];
    if (!ReadExactly(head, sizeof head)) return false;
    const uint32_t length = GetUint32(head);
    const uint8_t type = head[4];
    const auto found = std::find(outstanding_.begin(), outstanding_.end(), GetUint32(head + 5));
    const bool known = type == SSH_FXP_STATUS || (type == SSH_FXP_HANDLE && !opened_);
    if (!known || found == outstanding_.end() || length < 5 + 4 || length > kReplyLimit) {
        Break(ERROR_INTERNET_CONNECTION_ABORTED, "The SFTP server sent a reply out of turn");
        return false;
    }
    std::vector<unsigned char> body(length - 5);
    if (!ReadExactly(body.data(), static_cast<uint32_t>(body.size()))) return false;
    outstanding_.erase(found);
    // Both replies start with a number: the status code, or the length of the handle.
    const uint32_t number = GetUint32(body.data());
    const std::string_view rest(reinterpret_cast<const char*>(body.data() + 4), body.size() - 4);
    if (type == SSH_FXP_HANDLE) {
        handle_.assign(rest.substr(0, number));
        opened_ = true;
        return true;
    }
    if (number == SSH_FX_OK) return true;
    // The status message is a string: its length, then its bytes.
    std::string_view message;
    if (rest.size() >= 4) {
        message = rest.substr(4, GetUint32(body.data() + 4));
    }
    Break(ERROR_INTERNET_EXTENDED_ERROR, SftpStatusText(number, message));
    return false;
}

void SftpFile::Drain() {
    while (!outstanding_.empty() && !broken_) ReadReply();
}

bool SftpFile::Open(const char* path, uint64_t offset) {
    // SSH_FXP_OPEN: string filename, uint32 pflags, attributes (their flags, the permissions).
    Request open(SSH_FXP_OPEN, NextId());
    open.AddString(path);
    open.AddUint32(SSH_FXF_WRITE | SSH_FXF_CREAT | (offset == 0 ? SSH_FXF_TRUNC : 0));
    open.AddUint32(SSH_FILEXFER_ATTR_PERMISSIONS);
    open.AddUint32(kFileMode);
    const std::vector<unsigned char>& bytes = open.Bytes();
    if (Send(bytes.data(), bytes.size(), GetUint32(&bytes[5]))) Drain();
    if (!opened_) {
        if (!failed_) Break(ERROR_INTERNET_CONNECTION_ABORTED, "The SFTP server gave no handle");
        return Fail();
    }
    offset_ = offset;
    // uint32 length, byte type, uint32 id, string handle, uint64 offset, string data.
    headerBytes_ = 4 + 1 + 4 + 4 + handle_.size() + 8 + 4;
    request_.resize(headerBytes_ + kRequestBytes);
    request_[4] = SSH_FXP_WRITE;
    PutUint32(&request_[9], static_cast<uint32_t>(handle_.size()));
    std::memcpy(&request_[13], handle_.data(), handle_.size());
    return true;
}

// Sends the filled buffer as one write request, first making room among the outstanding ones.
bool SftpFile::SendWrite() {
    while (outstanding_.size() >= kInFlight) {
        if (!ReadReply()) return false;
    }
    const uint32_t id = NextId();
    PutUint32(&request_[0], static_cast<uint32_t>(headerBytes_ - 4 + filled_));
    PutUint32(&request_[5], id);
    PutUint64(&request_[headerBytes_ - 12], offset_);
    PutUint32(&request_[headerBytes_ - 4], static_cast<uint32_t>(filled_));
    if (!Send(request_.data(), headerBytes_ + filled_, id)) return false;
    offset_ += filled_;
    filled_ = 0;
    // Replies that have already come are taken now, so the window stays open.
    while (!outstanding_.empty() && ssh_channel_poll(channel_, 0) > 0) {
        if (!ReadReply()) return false;
    }
    return true;
}

bool SftpFile::Write(const void* data, uint32_t length, uint32_t* written) {
    if (written != nullptr) *written = 0;
    if (!failed_ && StopSignal() != 0) {
        Break(ERROR_INTERNET_CONNECTION_ABORTED,
              std::string("Stopped by ") + StopSignalName() + " while the transfer was running");
    }
    if (failed_) return Fail();
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t left = length;
    while (left > 0) {
        const std::size_t take = std::min<std::size_t>(left, kRequestBytes - filled_);
        std::memcpy(&request_[headerBytes_ + filled_], bytes, take);
        filled_ += take;
        bytes += take;
        left -= static_cast<uint32_t>(take);
        if (filled_ == kRequestBytes && !SendWrite()) return Fail();
    }
    if (written != nullptr) *written = length;
    return true;
}

bool SftpFile::Close() {
    if (!failed_ && filled_ > 0) SendWrite();
    // The close goes out even after a refused write, so the server lets go of the file; its
    // status is the server's last word on the store.
    Request close(SSH_FXP_CLOSE, NextId());
    close.AddString(handle_);
    const std::vector<unsigned char>& bytes = close.Bytes();
    Send(bytes.data(), bytes.size(), GetUint32(&bytes[5]));
    Drain();
    return failed_ ? Fail() : true;
}

}  // namespace

HINTERNET SftpConnection::OpenFile(const char* path, uint64_t offset) {
    auto* file = new SftpFile(*this);
    if (!file->Open(path, offset)) {
        delete file;
        return nullptr;
    }
    return file;
}
