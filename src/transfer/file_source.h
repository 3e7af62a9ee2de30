// The body of every store: a local file read in large blocks, each handed whole to the
// destination and followed by its progress lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/progress_lines.h"
#include "net/destination.h"
#include "posix/local_file.h"
#include "transfer/failure.h"
#include "transfer/rate_limit.h"

// The file from where it stands to its end, in blocks of up to 1 MiB, as a store's source. For
// every block the destination took, prints at DISPLAY_PROGRESS the lines "\r<name>: <sent> of
// <size> (<n>%)..." for every 4096 bytes of it with one print, unless the thread's output is
// held (console/console_output.h) and would show them all at once at the end; the bytes a
// failed write still took count, and are shown, in whole 4096-byte steps. Standard output is
// flushed once the last block went, and with completionLine the line "\r<name>: <sent>
// uploaded." is printed then, before the server's final word. With a limit (/limit; null: none)
// each block waits for its turn on the run's schedule before it is handed on, and blocks are no
// larger than the limit's.
class FileSource final : public net::StoreSource {
  public:
    // sent: where the file stands (a store that continues a remote copy starts there).
    FileSource(LocalFile& file, const std::string& displayName, uint64_t size, uint64_t sent,
               RateLimit* limit, bool completionLine);

    // Run once the store is under way, before its first block.
    void OnStart(std::function<void()> started) { started_ = std::move(started); }

    void Started() override;
    bool Next(std::span<const unsigned char>& block) override;
    void Took(std::size_t bytes) override;
    void Sent() override;
    bool ReadAgain(uint64_t offset, unsigned char* buffer, std::size_t capacity,
                   std::size_t& count) override;

    // The bytes counted as sent, from the start of the file.
    uint64_t SentBytes() const { return sent_; }
    // Whether every block went; the store itself may still have failed after that.
    bool AllSent() const { return allSent_; }
    // The failure of a local read, once one happened.
    const std::optional<Failure>& ReadFailure() const { return readFailure_; }

  private:
    LocalFile& file_;
    const std::string& displayName_;
    const uint64_t size_;
    const uint64_t start_;  // where the store starts in the file
    uint64_t sent_;
    RateLimit* const limit_;
    std::vector<unsigned char> buffer_;
    std::size_t lastBlock_ = 0;
    ProgressLines progress_;
    const bool showProgress_;
    const bool completionLine_;
    bool allSent_ = false;
    std::optional<Failure> readFailure_;
    std::function<void()> started_;
};
