// A request body pushed by the caller (InternetWriteFile) while libcurl pulls it through its read
// callback, both on the one thread. Private to src/net.
//
// Written bytes wait in a buffer until it is full; then the paused transfer is resumed and driven
// until libcurl has taken them all, so the network sees large sends whatever the callers' write
// size. The read callback pauses the transfer whenever the buffer is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/session.h"

class PushedBody {
  public:
    explicit PushedBody(Session& session) : session_(session) {}

    // Installs the read callback on the session's easy handle for a new transfer and empties the
    // buffer. total is the announced length; without one the body ends when Complete is called.
    void Attach(std::optional<uint64_t> total);

    // Whether libcurl has asked for body bytes: the request is under way.
    bool Asked() const { return asked_; }
    // The bytes taken by Write so far.
    uint64_t Accepted() const { return accepted_; }

    // Takes length bytes, handing every full buffer to libcurl. False when the transfer has ended
    // with bytes written so far that libcurl never took.
    bool Write(const void* data, uint32_t length);

    // Hands the buffered bytes to libcurl, ends the body, and drives the transfer to its end.
    // A body shorter than its announced length aborts the transfer.
    void Complete();

  private:
    void Flush();
    static size_t OnRead(char* out, size_t size, size_t count, void* self);

    Session& session_;
    std::optional<uint64_t> total_;
    bool asked_ = false;
    bool finishing_ = false;  // no more bytes will come
    uint64_t accepted_ = 0;
    std::vector<char> buffer_;
    std::size_t filled_ = 0;
    std::size_t taken_ = 0;
};
