// What stands behind an HINTERNET: an owned object of one of the layer's kinds. Private to
// src/net; InternetCloseHandle deletes through the virtual destructor.
#pragma once

#include "net/internet.h"

enum class HandleKind { Session, HttpConnection, FtpConnection, HttpRequest };

struct InternetHandle {
    explicit InternetHandle(HandleKind kind) : kind(kind) {}
    virtual ~InternetHandle() = default;
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    const HandleKind kind;
};

// Sets ERROR_INTERNET_INCORRECT_HANDLE_TYPE: a null handle or one of another kind.
void ReportIncorrectHandle();

// The handle as its derived type when it is of that kind; otherwise null, with the last error
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
template <typename Derived>
Derived* HandleAs(HINTERNET handle) {
    if (handle == nullptr || handle->kind != Derived::kKind) {
        ReportIncorrectHandle();
        return nullptr;
    }
    return static_cast<Derived*>(handle);
}
