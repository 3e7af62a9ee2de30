// A local file as the source of a store: read from where it stands in blocks of up to 1 MiB,
// each block's progress lines printed once the server side has taken it. With the run's /limit
// each block waits for its turn on the run's schedule before it is handed on, and blocks are
// no larger than the limit's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/progress_lines.h"
#include "net/destination.h"
#include "posix/local_file.h"
#include "transfer/rate_limit.h"

class FileSource : public net::StoreSource {
  public:
    // A store that continues a remote copy shows its progress from offset on; limit is null
    // without /limit.
    FileSource(LocalFile& file, const std::string& displayName, uint64_t size, RateLimit* limit,
               uint64_t offset = 0);

    // The next block; false after a failed read, which it reports ("\nSource file failure").
    bool Next(std::span<const unsigned char>& block) override;

    // Prints at DISPLAY_PROGRESS the lines "\r<name>: <sent> of <size> (<n>%)..." for every
    // 4096 bytes taken with one print, unless the thread's output is held
    // (console/console_output.h) and would show them all at once at the end. A part of a block
    // counts in whole 4096-byte steps.
    void Took(std::size_t bytes) override;

    // Where the progress stands: offset and the bytes taken since.
    uint64_t Sent() const { return sent_; }

  private:
    LocalFile& file_;
    uint64_t size_;
    RateLimit* limit_;
    std::vector<unsigned char> block_;
    std::size_t lastBlock_ = 0;
    ProgressLines progress_;
    bool showProgress_;
    uint64_t sent_ = 0;
};
