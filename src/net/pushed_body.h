// A request body pushed by the caller (InternetWriteFile) while libcurl pulls it through its read
// callback, both on the one thread. Private to src/net.
//
// Write does not keep the bytes: it points the read callback at the caller's own buffer, resumes
// the paused transfer and drives it until libcurl has copied them all into its upload buffer,
// so each byte is copied once on its way from the caller to the socket. The read callback
// pauses the transfer whenever it has nothing to give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "net/session.h"

class PushedBody {
  public:
    explicit PushedBody(Session& session) : session_(session) {}

    // Installs the read callback on the session's easy handle for a new transfer. total is the
    // announced length; without one the body ends when Complete is called.
    void Attach(std::optional<uint64_t> total);

    // Whether libcurl has asked for body bytes: the request is under way.
    bool Asked() const { return asked_; }
    // The bytes libcurl has taken so far.
    uint64_t Accepted() const { return accepted_; }

    // Hands length bytes to libcurl and returns once it has taken them all; taken is how many it
    // took. False when the transfer ended before it took them all. The bytes are never read
    // after Write returns.
    bool Write(const void* data, std::size_t length, std::size_t& taken);

    // Ends the body and drives the transfer to its end. A body shorter than its announced
    // length aborts the transfer.
    void Complete();

  private:
    static size_t OnRead(char* out, size_t size, size_t count, void* self);

    Session& session_;
    std::optional<uint64_t> total_;
    bool asked_ = false;
    bool finishing_ = false;  // no more bytes will come
    uint64_t accepted_ = 0;
    // The caller's bytes that libcurl has not taken yet, during a Write only.
    const char* pending_ = nullptr;
    std::size_t pendingLength_ = 0;
};
