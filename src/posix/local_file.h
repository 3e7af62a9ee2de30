// A local file opened for upload: regular files only, read-only, never blocking on open.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>

class LocalFile {
  public:
    LocalFile() = default;
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    ~LocalFile();

    // Opens a regular file read-only with close-on-exec. A FIFO, socket, device or folder is
    // refused without blocking, and so is a file whose size reads as 0 although it holds data
    // (procfs). False, with the last error set, on failure.
    bool Open(const std::string& path);

    // The open file's current size in bytes; false, with the last error set, on failure.
    bool Size(uint64_t& size) const;

    // Reads up to capacity bytes into buffer; count is 0 at the end of the file. False, with the
    // last error set, when the read fails, and when the file ends before or goes on past the
    // size it had at open (it changed while it was read).
    bool Read(void* buffer, std::size_t capacity, std::size_t& count);

    // Reads up to capacity bytes at offset bytes from the start, without moving where Read goes
    // on; count is 0 only at or past the size it had at open. False, with the last error set,
    // when the read fails, and when the file now ends before that size (it changed since).
    bool ReadAt(uint64_t offset, void* buffer, std::size_t capacity, std::size_t& count) const;

    // Moves to offset bytes from the start, so the next Read continues there, and counts the bytes
    // before it as read (a store that continues a remote copy sends only the rest). False, with
    // the last error set, on failure.
    bool Seek(uint64_t offset);

    // Whether a Size, Read or Seek on this file failed since it was opened: a local fault, which
    // trying the transfer again cannot mend.
    bool HadLocalFault() const { return localFault_; }

    // Whether the file is still what was opened, now that it has been read to its end: the bytes
    // read equal its size at open and its size now, and its modification time has not moved.
    // False, with the last error set, when it changed (or cannot be checked), so that a file
    // that grew, shrank or was rewritten while it was sent is never taken as delivered.
    bool UnchangedSinceOpen() const;

    // The modification time the file had when it was opened.
    const struct timespec& Modified() const { return openModified_; }

    void Close();

  private:
    int fd_ = -1;
    uint64_t openSize_ = 0;
    uint64_t bytesRead_ = 0;
    mutable bool localFault_ = false;  // set by the const Size too
    struct timespec openModified_ = {};
};

// Deletes a closed file; false, with the last error set, on failure.
bool DeleteLocalFile(const std::string& path);
