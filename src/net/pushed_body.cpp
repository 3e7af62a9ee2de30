#include "net/pushed_body.h"

#include <algorithm>
#include <cstring>

namespace {

// libcurl's upload buffer: the most it asks the read callback for and writes to the socket at
// once. On loopback 1 MiB took a third less CPU per GiB than 64 KiB (fewer rounds through
// libcurl and the poll); libcurl allows up to 2 MiB.
constexpr long kUploadBufferSize = 1024 * 1024;

}  // namespace

void PushedBody::Attach(std::optional<uint64_t> total) {
    total_ = total;
    asked_ = finishing_ = false;
    accepted_ = 0;
    pending_ = nullptr;
    pendingLength_ = 0;
    CURL* easy = session_.Easy();
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &PushedBody::OnRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
}

size_t PushedBody::OnRead(char* out, size_t size, size_t count, void* self) {
    auto* body = static_cast<PushedBody*>(self);
    body->asked_ = true;
    if (body->pendingLength_ == 0) {
        if (!body->finishing_) return CURL_READFUNC_PAUSE;  // until Write brings more
        // The end of the body; short of its announced length, the request must not go out.
        const bool short_ = body->total_ && body->accepted_ < *body->total_;
        return short_ ? CURL_READFUNC_ABORT : 0;
    }
    const std::size_t n = std::min(body->pendingLength_, size * count);
    std::memcpy(out, body->pending_, n);
    body->pending_ += n;
    body->pendingLength_ -= n;
    body->accepted_ += n;
    return n;
}

bool PushedBody::Write(const void* data, std::size_t length, std::size_t& taken) {
    const uint64_t before = accepted_;
    if (length > 0 && !session_.Done()) {
        pending_ = static_cast<const char*>(data);
        pendingLength_ = length;
        session_.Resume();
        session_.Drive([this] { return pendingLength_ == 0; });
        // Whatever libcurl did not take is forgotten: the caller's buffer is theirs again.
        pending_ = nullptr;
        pendingLength_ = 0;
    }
    taken = static_cast<std::size_t>(accepted_ - before);
    return taken == length;
}

void PushedBody::Complete() {
    if (session_.Done()) return;
    finishing_ = true;
    session_.Resume();
    session_.Drive([] { return false; });
}
