// SFTP stores: OpenFile starts one, InternetWriteFile feeds it, InternetCloseHandle ends it.
//
// libssh 0.10's sftp_write waits for the server's answer to each write before the next one goes
// out, so a store moves one request per round trip. The writes here are pipelined instead:
// each full buffer goes out as one SSH_FXP_WRITE request without waiting, up to kInFlight
// requests are outstanding, and their status replies are read off the channel as they come.
// Every reply is read before the store ends, so libssh's own requests find the channel as they
// left it.
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/internet.h"
#include "net/layer_errors.h"
#include "net/sftp_connection.h"
#include "net/ssh_errors.h"

namespace {

// The data of one write request, and how many may be outstanding. OpenSSH's server takes
// requests of up to 256 KiB; 32 of 64 KiB keep its 2 MiB channel window full.
constexpr std::size_t kRequestBytes = 64 * 1024;
constexpr std::size_t kInFlight = 32;

// New files get these permissions; the server's umask applies on top.
constexpr mode_t kFileMode = 0644;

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

class SftpFile : public InternetHandle {
  public:
    static constexpr HandleKind kKind = HandleKind::SftpFile;

    SftpFile(SftpConnection& connection, sftp_file file);
    ~SftpFile() override;

    bool Write(const void* data, uint32_t length, uint32_t* written) override;
    bool Close() override;

  private:
    bool SendRequest();
    bool ReadReply();
    bool ReadExactly(unsigned char* out, uint32_t count);
    bool Drain();
    void Break(uint32_t code, const std::string& what);
    bool Fail() const;

    SftpConnection& connection_;
    sftp_file file_;
    std::size_t headerBytes_;
    // The request being filled: its header, then up to kRequestBytes of data.
    std::vector<unsigned char> request_;
    std::size_t filled_ = 0;
    uint64_t offset_ = 0;
    std::vector<uint32_t> outstanding_;  // ids of the writes not answered yet

    // The first failure: a refusal (the server's status) or a broken connection. Once set,
    // nothing more is sent.
    bool failed_ = false;
    bool broken_ = false;  // the channel can no longer be read in step
    uint32_t errorCode_ = 0;
    std::string errorText_;
};

SftpFile::SftpFile(SftpConnection& connection, sftp_file file)
    : InternetHandle(kKind),
      connection_(connection),
      file_(file),
      headerBytes_(25 + ssh_string_len(file->handle)),
      request_(headerBytes_ + kRequestBytes) {
    // uint32 length, byte type, uint32 id, string handle, uint64 offset, string data.
    request_[4] = SSH_FXP_WRITE;
    const uint32_t handleBytes = static_cast<uint32_t>(ssh_string_len(file->handle));
    PutUint32(&request_[9], handleBytes);
    std::memcpy(&request_[13], ssh_string_data(file->handle), handleBytes);
}

SftpFile::~SftpFile() {
    if (file_ == nullptr) return;
    Drain();
    sftp_close(file_);
}

// Records the first failure. A refusal is ERROR_INTERNET_EXTENDED_ERROR with the status text;
// anything else leaves the channel out of step, so the connection is given up.
void SftpFile::Break(uint32_t code, const std::string& what) {
    if (code != ERROR_INTERNET_EXTENDED_ERROR) {
        broken_ = true;
        ssh_silent_disconnect(connection_.ssh);
    }
    if (failed_) return;
    failed_ = true;
    errorCode_ = code;
    errorText_ = what;
}

bool SftpFile::Fail() const {
    if (errorCode_ == ERROR_INTERNET_EXTENDED_ERROR) {
        SetServerRefusal(errorText_);
    } else {
        SetLayerError(errorCode_, errorText_);
    }
    return false;
}

bool SftpFile::ReadExactly(unsigned char* out, uint32_t count) {
    const int timeout = connection_.stallMs != 0 ? static_cast<int>(connection_.stallMs) : -1;
    while (count > 0) {
        const int got = ssh_channel_read_timeout(connection_.sftp->channel, out, count, 0, timeout);
        if (got < 0 || (got == 0 && ssh_channel_is_eof(connection_.sftp->channel))) {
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

// Reads one reply to an outstanding write: an SSH_FXP_STATUS for one of their ids.
bool SftpFile::ReadReply() {
    unsigned char head[9];
    if (!ReadExactly(head, sizeof head)) return false;
    const uint32_t length = GetUint32(head);
    const uint32_t id = GetUint32(head + 5);
    const auto found = std::find(outstanding_.begin(), outstanding_.end(), id);
    // A status carries at least its code and two empty strings; OpenSSH's are short.
    if (head[4] != SSH_FXP_STATUS || found == outstanding_.end() || length < 5 + 12 ||
        length > 64 * 1024) {
        Break(ERROR_INTERNET_CONNECTION_ABORTED, "The SFTP server sent a reply out of turn");
        return false;
    }
    std::vector<unsigned char> body(length - 5);
    if (!ReadExactly(body.data(), static_cast<uint32_t>(body.size()))) return false;
    outstanding_.erase(found);
    const uint32_t status = GetUint32(body.data());
    if (status == SSH_FX_OK) return true;
    const uint32_t messageBytes =
        std::min<uint32_t>(GetUint32(body.data() + 4), static_cast<uint32_t>(body.size() - 8));
    const std::string message(reinterpret_cast<const char*>(body.data() + 8), messageBytes);
    Break(ERROR_INTERNET_EXTENDED_ERROR, SftpStatusText(status, message));
    return false;
}

// Sends the filled buffer as one write request, first making room among the outstanding ones.
bool SftpFile::SendRequest() {
    while (outstanding_.size() >= kInFlight) {
        if (!ReadReply()) return false;
    }
    const uint32_t id = ++connection_.sftp->id_counter;
    PutUint32(&request_[0], static_cast<uint32_t>(headerBytes_ - 4 + filled_));
    PutUint32(&request_[5], id);
    PutUint64(&request_[headerBytes_ - 12], offset_);
    PutUint32(&request_[headerBytes_ - 4], static_cast<uint32_t>(filled_));
    const std::size_t total = headerBytes_ + filled_;
    if (ssh_channel_write(connection_.sftp->channel, request_.data(),
                          static_cast<uint32_t>(total)) != static_cast<int>(total)) {
        Break(ERROR_INTERNET_CONNECTION_ABORTED,
              std::string("The SFTP store broke: ") + ssh_get_error(connection_.ssh));
        return false;
    }
    outstanding_.push_back(id);
    offset_ += filled_;
    filled_ = 0;
    // Replies that have already come are taken now, so the window stays open.
    while (!outstanding_.empty() && ssh_channel_poll(connection_.sftp->channel, 0) > 0) {
        if (!ReadReply()) return false;
    }
    return true;
}

bool SftpFile::Drain() {
    while (!outstanding_.empty() && !broken_) ReadReply();
    return !failed_;
}

bool SftpFile::Write(const void* data, uint32_t length, uint32_t* written) {
    if (written != nullptr) *written = 0;
    if (failed_) return Fail();
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t left = length;
    while (left > 0) {
        const std::size_t take = std::min<std::size_t>(left, kRequestBytes - filled_);
        std::memcpy(&request_[headerBytes_ + filled_], bytes, take);
        filled_ += take;
        bytes += take;
        left -= static_cast<uint32_t>(take);
        if (filled_ == kRequestBytes && !SendRequest()) return Fail();
    }
    if (written != nullptr) *written = length;
    return true;
}

bool SftpFile::Close() {
    if (!failed_ && filled_ > 0) SendRequest();
    Drain();
    // The close is the server's last word on the store: a failure to write the rest shows here.
    if (sftp_close(file_) != SSH_OK && !broken_) {
        const SftpFailure failure = DescribeSftpError(connection_.sftp);
        Break(failure.code, failure.text);
    }
    file_ = nullptr;
    return failed_ ? Fail() : true;
}

}  // namespace

HINTERNET SftpConnection::OpenFile(const char* path) {
    sftp_file file = sftp_open(sftp, path, O_WRONLY | O_CREAT | O_TRUNC, kFileMode);
    if (file == nullptr) {
        SetSftpError(sftp);
        return nullptr;
    }
    return new SftpFile(*this, file);
}
