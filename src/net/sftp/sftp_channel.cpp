#include "net/sftp/sftp_channel.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <sys/socket.h>

#include <algorithm>
#include <string_view>

#include "net/fault.h"
#include "net/sftp/ssh_errors.h"
#include "posix/stop_signal.h"

namespace {

// The longest reply taken: OpenSSH's are short (a status, a handle, one name, attributes).
constexpr uint32_t kReplyLimit = 256 * 1024;

}  // namespace

uint32_t GetUint32(const unsigned char* in) {
    return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

void PutUint32(unsigned char* out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

SftpRequest::SftpRequest(uint8_t type, uint32_t id) : id_(id), bytes_(9) {
    bytes_[4] = type;
    PutUint32(&bytes_[5], id);
}

void SftpRequest::AddUint32(uint32_t value) {
    bytes_.resize(bytes_.size() + 4);
    PutUint32(&bytes_[bytes_.size() - 4], value);
}

void SftpRequest::AddString(std::string_view text) {
    AddUint32(static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

const std::vector<unsigned char>& SftpRequest::Bytes() {
    PutUint32(bytes_.data(), static_cast<uint32_t>(bytes_.size() - 4));
    return bytes_;
}

bool SftpReply::Take(std::size_t count) {
    if (!ok_ || body.size() - at_ < count) {
        ok_ = false;
        return false;
    }
    at_ += count;
    return true;
}

uint32_t SftpReply::Uint32() { return Take(4) ? GetUint32(&body[at_ - 4]) : 0; }

uint64_t SftpReply::Uint64() {
    const uint64_t high = Uint32();
    return (high << 32) | Uint32();
}

std::string SftpReply::String() {
    const uint32_t length = Uint32();
    if (!Take(length)) return {};
    return std::string(reinterpret_cast<const char*>(&body[at_ - length]), length);
}

SftpChannel::SftpChannel(ssh_session_struct* ssh, ssh_channel_struct* channel, uint32_t stallMs,
                         uint32_t firstId)
    : ssh_(ssh), channel_(channel), stallMs_(stallMs), lastId_(firstId) {}

bool SftpChannel::Break(net::ErrorKind kind, const std::string& text) {
    if (!Broken()) {
        brokenKind_ = kind;
        brokenText_ = text;
        const socket_t socket = ssh_get_fd(ssh_);
        if (socket != SSH_INVALID_SOCKET) shutdown(socket, SHUT_RDWR);
    }
    return FailBroken();
}

bool SftpChannel::BreakForStall() {
    return Break(net::ErrorKind::TimedOut,
                 "Operation timed out: no data moved for " + std::to_string(stallMs_) + " ms");
}

bool SftpChannel::BreakForLoss(std::string_view seen) {
    const std::string_view detail = ssh_get_error(ssh_);
    return Break(net::ErrorKind::ConnectionLost,
                 "The SFTP connection broke: " + std::string(detail.empty() ? seen : detail));
}

bool SftpChannel::BreakForStop() {
    return Break(net::ErrorKind::ConnectionLost,
                 std::string("Stopped by ") + StopSignalName() + " while the transfer was running");
}

bool SftpChannel::FailBroken() const {
    SetLayerError(brokenKind_, brokenText_);
    return false;
}

bool SftpChannel::Send(const unsigned char* bytes, std::size_t count,
                       std::initializer_list<uint32_t> ids) {
    if (Broken()) return FailBroken();
    const StopCutsSocket stoppable(ssh_get_fd(ssh_));
    if (ssh_channel_write(channel_, bytes, static_cast<uint32_t>(count)) !=
        static_cast<int>(count)) {
        if (StopSignal() != 0) return BreakForStop();
        // libssh stops waiting for the server to open its window without an error of its own
        // both when the stall limit runs out and when the server closes the channel.
        if (ssh_channel_is_closed(channel_) != 0 || ssh_channel_is_eof(channel_) != 0) {
            return BreakForLoss("the server ended the SFTP channel");
        }
        if (std::string_view(ssh_get_error(ssh_)).empty() && stallMs_ != 0) {
            return BreakForStall();
        }
        return BreakForLoss("the channel took no more data");
    }
    outstanding_.insert(outstanding_.end(), ids);
    return true;
}

bool SftpChannel::Send(SftpRequest& request) {
    const std::vector<unsigned char>& bytes = request.Bytes();
    return Send(bytes.data(), bytes.size(), {request.Id()});
}

bool SftpChannel::ReadExactly(unsigned char* out, uint32_t count) {
    // libssh waits without a limit for -1.
    const int timeout = stallMs_ != 0 ? static_cast<int>(stallMs_) : -1;
    const StopCutsSocket stoppable(ssh_get_fd(ssh_));
    while (count > 0) {
        const int got = ssh_channel_read_timeout(channel_, out, count, 0, timeout);
        if (got <= 0 && StopSignal() != 0) return BreakForStop();
        if (got < 0) return BreakForLoss("the SSH connection was lost");
        if (got == 0 && ssh_channel_is_eof(channel_)) {
            return BreakForLoss("the server ended the SFTP channel");
        }
        if (got == 0) return BreakForStall();
        out += got;
        count -= static_cast<uint32_t>(got);
    }
    return true;
}

bool SftpChannel::Read(SftpReply& reply) {
    if (Broken()) return FailBroken();
    unsigned char head[9];
    if (!ReadExactly(head, sizeof head)) return false;
    const uint32_t length = GetUint32(head);
    reply = SftpReply();
    reply.type = head[4];
    reply.id = GetUint32(head + 5);
    const auto found = std::find(outstanding_.begin(), outstanding_.end(), reply.id);
    if (found == outstanding_.end() || length < 5 || length > kReplyLimit) {
        return Break(net::ErrorKind::ConnectionLost, "The SFTP server sent a reply out of turn");
    }
    reply.body.resize(length - 5);
    if (!ReadExactly(reply.body.data(), length - 5)) return false;
    outstanding_.erase(found);
    return true;
}

bool SftpChannel::Call(SftpRequest& request, SftpReply& reply) {
    if (!Send(request)) return false;
    do {
        if (!Read(reply)) return false;
    } while (reply.id != request.Id());
    return true;
}

bool SftpChannel::ReplyWaiting() { return !Broken() && ssh_channel_poll(channel_, 0) > 0; }

bool CheckSftpStatus(SftpReply& reply) {
    const uint32_t code = reply.Uint32();
    if (reply.Ok() && code == SSH_FX_OK) return true;
    const std::string message = reply.String();
    SetServerRefusal(SftpStatusText(code, message));
    return false;
}
