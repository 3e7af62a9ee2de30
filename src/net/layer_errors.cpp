#include "net/layer_errors.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "net/fault.h"
#include "net/internet.h"
#include "net/internet_handle.h"
#include "posix/last_error.h"

namespace {

// The numbers of the last refusal, read only while the last error is
// ERROR_INTERNET_EXTENDED_ERROR, which only the two functions below set.
thread_local INTERNET_RESPONSE_NUMBERS lastNumbers;

std::string WithLineBreak(std::string_view text) {
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    return line;
}

}  // namespace

void SetServerRefusal(std::string_view reply, int64_t retryAfterSeconds) {
    lastNumbers = {net::ReplyNumber(reply), retryAfterSeconds};
    SetLastError(ERROR_INTERNET_EXTENDED_ERROR, WithLineBreak(reply));
}

void SetLoginRefusal(std::string_view reply) {
    SetServerRefusal(reply);
    lastNumbers.answersLogin = true;
}

void SetLayerError(uint32_t code, std::string_view text) {
    lastNumbers = {};
    SetLastError(code, WithLineBreak(text));
}

bool InternetGetLastResponseInfoA(uint32_t* error, char* buffer, uint32_t* length) {
    // Only a refusal carries a server reply; any other last error is left as it is.
    if (GetLastError() != ERROR_INTERNET_EXTENDED_ERROR) return false;
    const std::string reply = LastErrorText();
    if (error != nullptr) *error = ERROR_INTERNET_EXTENDED_ERROR;
    if (buffer == nullptr || length == nullptr || reply.size() >= *length) {
        SetLastError(ENOBUFS);
        return false;
    }
    std::memcpy(buffer, reply.c_str(), reply.size() + 1);
    *length = static_cast<uint32_t>(reply.size());
    return true;
}

bool InternetGetLastResponseNumbers(INTERNET_RESPONSE_NUMBERS* numbers) {
    if (GetLastError() != ERROR_INTERNET_EXTENDED_ERROR || numbers == nullptr) return false;
    *numbers = lastNumbers;
    return true;
}

void ReportIncorrectHandle() {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE,
                 "The handle is missing or of the wrong kind for this call\n");
}
