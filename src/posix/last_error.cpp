#include "posix/last_error.h"

#include <cerrno>
#include <cstring>

namespace {

// Codes from here on belong to the Internet session layer, not to errno.
constexpr uint32_t kFirstInternetCode = 12000;

thread_local uint32_t lastCode = 0;
thread_local std::string lastDetail;

}  // namespace

void SetLastError(uint32_t code, std::string_view detail) {
    lastCode = code;
    lastDetail.assign(detail);
}

uint32_t GetLastError() { return lastCode; }

std::string LastErrorText() {
    std::string text;
    if (!lastDetail.empty()) {
        text = lastDetail;
    } else if (lastCode < kFirstInternetCode) {
        text = std::strerror(static_cast<int>(lastCode));
    } else {
        text = "Internet error " + std::to_string(lastCode);
    }
    if (text.back() != '\n') text += '\n';
    return text;
}

void SetLastErrorFromErrno() { SetLastError(static_cast<uint32_t>(errno)); }
