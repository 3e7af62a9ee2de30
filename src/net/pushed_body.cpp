#include "net/pushed_body.h"

#include <algorithm>
#include <cstring>

namespace {

// The body is handed to libcurl in pieces of this size: 4096-byte writes are coalesced into
// large sends, and on loopback 64 KiB ran as fast as curl -T while larger buffers were slower.
constexpr std::size_t kBodyBufferSize = 64 * 1024;

}  // namespace

void PushedBody::Attach(std::optional<uint64_t> total) {
    total_ = total;
    asked_ = finishing_ = false;
    accepted_ = 0;
    buffer_.resize(kBodyBufferSize);
    filled_ = taken_ = 0;
    CURL* easy = session_.Easy();
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &PushedBody::OnRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kBodyBufferSize));
}

size_t PushedBody::OnRead(char* out, size_t size, size_t count, void* self) {
    auto* body = static_cast<PushedBody*>(self);
    body->asked_ = true;
    const std::size_t available = body->filled_ - body->taken_;
    if (available == 0) {
        if (!body->finishing_) return CURL_READFUNC_PAUSE;  // until Write brings more
        // The end of the body; short of its announced length, the request must not go out.
        const bool short_ = body->total_ && body->accepted_ < *body->total_;
        return short_ ? CURL_READFUNC_ABORT : 0;
    }
    const std::size_t n = std::min(available, size * count);
    std::memcpy(out, body->buffer_.data() + body->taken_, n);
    body->taken_ += n;
    if (body->taken_ == body->filled_) body->taken_ = body->filled_ = 0;
    return n;
}

void PushedBody::Flush() {
    if (filled_ == taken_ || session_.Done()) return;
    session_.Resume();
    session_.Drive([this] { return filled_ == taken_; });
}

bool PushedBody::Write(const void* data, uint32_t length) {
    const char* bytes = static_cast<const char*>(data);
    uint32_t left = length;
    while (left > 0) {
        if (session_.Done()) return false;
        const std::size_t n = std::min<std::size_t>(left, buffer_.size() - filled_);
        std::memcpy(buffer_.data() + filled_, bytes, n);
        filled_ += n;
        bytes += n;
        left -= static_cast<uint32_t>(n);
        accepted_ += n;
        if (filled_ == buffer_.size()) Flush();
    }
    return !(session_.Done() && filled_ > taken_);
}

void PushedBody::Complete() {
    Flush();
    if (session_.Done()) return;
    finishing_ = true;
    session_.Resume();
    session_.Drive([] { return false; });
}
