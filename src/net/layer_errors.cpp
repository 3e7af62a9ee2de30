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

// Each kind of fault and the code that stands for it; the first row of a kind is its code.
constexpr std::pair<uint32_t, net::ErrorKind> kKinds[] = {
    {ERROR_INTERNET_EXTENDED_ERROR, net::ErrorKind::Refused},
    {ERROR_INTERNET_INVALID_URL, net::ErrorKind::InvalidUrl},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, net::ErrorKind::InvalidUrl},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, net::ErrorKind::NameNotResolved},
    {ERROR_INTERNET_CANNOT_CONNECT, net::ErrorKind::CannotConnect},
    {ERROR_INTERNET_TIMEOUT, net::ErrorKind::TimedOut},
    {ERROR_INTERNET_LOGIN_FAILURE, net::ErrorKind::LoginRefused},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, net::ErrorKind::HandshakeCut},
    {ERROR_INTERNET_SECURITY_FAILURE, net::ErrorKind::Security},
    {ERROR_INTERNET_CONNECTION_ABORTED, net::ErrorKind::ConnectionLost},
    {ERROR_INTERNET_INTERNAL_ERROR, net::ErrorKind::Internal},
};

}  // namespace

net::ErrorKind KindOfCode(uint32_t code) {
    for (const auto& [number, kind] : kKinds) {
        if (number == code) return kind;
    }
    return net::ErrorKind::Internal;
}

uint32_t CodeOfKind(net::ErrorKind kind) {
    for (const auto& [number, named] : kKinds) {
        if (named == kind) return number;
    }
    return ERROR_INTERNET_INTERNAL_ERROR;
}

void InternetSetLastFault(const net::Fault& fault) {
    if (fault.kind == net::ErrorKind::Refused) {
        SetServerRefusal(fault.text, fault.reply.retryAfterSeconds);
    } else {
        SetLayerError(CodeOfKind(fault.kind), fault.text);
    }
}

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
