#include "transfer/file_source.h"

#include <algorithm>

#include "console/console_output.h"
#include "console/outcome_report.h"
#include "console/size_format.h"
#include "settings/settings.h"

namespace {

// The most read from the file and handed to the remote side at once. On loopback 1 MiB blocks
// (with libcurl's upload buffer as large) took a third less CPU per GiB than 64 KiB ones.
constexpr std::size_t kBlockSize = 1024 * 1024;

// A block as large as the file (in whole progress steps) but no larger than kBlockSize, nor
// than the rate limit's block, so small files need no large buffer and a capped run is paced
// in small steps.
std::size_t BlockSizeFor(uint64_t size, const RateLimit* limit) {
    const uint64_t steps = std::max<uint64_t>(1, (size + kProgressStep - 1) / kProgressStep);
    const std::size_t largest =
        limit != nullptr ? std::min(kBlockSize, limit->BlockLimit(kProgressStep)) : kBlockSize;
    return static_cast<std::size_t>(std::min<uint64_t>(steps * kProgressStep, largest));
}

}  // namespace

FileSource::FileSource(LocalFile& file, const std::string& displayName, uint64_t size,
                       uint64_t sent, RateLimit* limit, bool completionLine)
    : file_(file),
      displayName_(displayName),
      size_(size),
      start_(sent),
      sent_(sent),
      limit_(limit),
      buffer_(BlockSizeFor(size, limit)),
      progress_(displayName, size),
      showProgress_(settings.ShowsFileLines() && !FileOutputHeld()),
      completionLine_(completionLine) {}

void FileSource::Started() {
    if (started_) started_();
}

bool FileSource::Next(std::span<const unsigned char>& block) {
    std::size_t count = 0;
    if (!file_.Read(buffer_.data(), buffer_.size(), count)) {
        readFailure_ = LocalFailure(EXIT_UPLOAD, "\nSource file failure");
        return false;
    }
    if (count > 0 && limit_ != nullptr) limit_->Take(count);
    lastBlock_ = count;
    block = std::span<const unsigned char>(buffer_.data(), count);
    return true;
}

bool FileSource::ReadAgain(uint64_t offset, unsigned char* buffer, std::size_t capacity,
                           std::size_t& count) {
    if (!file_.ReadAt(start_ + offset, buffer, capacity, count)) {
        readFailure_ = LocalFailure(EXIT_UPLOAD, "\nSource file failure");
        return false;
    }
    return true;
}

void FileSource::Took(std::size_t bytes) {
    const uint64_t counted = bytes == lastBlock_ ? bytes : bytes / kProgressStep * kProgressStep;
    if (showProgress_ && counted > 0) settings.PrintProgress(progress_.For(sent_, counted));
    sent_ += counted;
    ReportFileProgress(sent_, size_);
}

void FileSource::Sent() {
    allSent_ = true;
    settings.FlushOutput();
    if (completionLine_) {
        settings.PrintAtLevel("\r%s: %s uploaded.            \n", DISPLAY_PROGRESS,
                              displayName_.c_str(), FormatSize(sent_).c_str());
    }
}
