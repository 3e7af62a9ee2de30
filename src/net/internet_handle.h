// What stands behind an HINTERNET: an owned object of one of the layer's kinds. Private to
// src/net; InternetCloseHandle deletes through the virtual destructor.
#pragma once

#include "net/internet.h"

enum class HandleKind {
    Session,
    HttpConnection,
    FtpConnection,
    SftpConnection,
    HttpRequest,
    FtpFile,
    SftpFile
};

// Sets ERROR_INTERNET_INCORRECT_HANDLE_TYPE: a null handle or one of another kind.
void ReportIncorrectHandle();

struct InternetHandle {
    explicit InternetHandle(HandleKind kind) : kind(kind) {}
    virtual ~InternetHandle() = default;
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    // InternetWriteFile on this handle: only handles that carry a body accept bytes.
    virtual bool Write(const void* /*data*/, uint32_t /*length*/, uint32_t* /*written*/) {
        ReportIncorrectHandle();
        return false;
    }

    // What InternetCloseHandle finishes before the handle is freed; false, with the last error
    // set, when that failed (an FTP store whose final reply is not 2xx).
    virtual bool Close() { return true; }

    const HandleKind kind;
};

// Whether a handle of kind stands for a Derived: its own kind. A base that several kinds share
// specializes this.
template <typename Derived>
bool IsHandleOf(HandleKind kind) {
    return kind == Derived::kKind;
}

// The handle as its derived type when it is of that kind; otherwise null, with the last error
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
template <typename Derived>
Derived* HandleAs(HINTERNET handle) {
    if (handle == nullptr || !IsHandleOf<Derived>(handle->kind)) {
        ReportIncorrectHandle();
        return nullptr;
    }
    return static_cast<Derived*>(handle);
}
