#include "transfer/send_blocks.h"

#include <algorithm>
#include <vector>

#include "console/console_output.h"
#include "console/outcome_report.h"
#include "console/progress_lines.h"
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

bool SendAllBlocks(HINTERNET handle, LocalFile& file, const std::string& displayName, uint64_t size,
                   RateLimit* limit, uint64_t& sent) {
    std::vector<unsigned char> block(BlockSizeFor(size, limit));
    ProgressLines progress(displayName, size);
    const bool showProgress = settings.ShowsFileLines() && !FileOutputHeld();
    for (;;) {
        std::size_t count = 0;
        if (!file.Read(block.data(), block.size(), count)) {
            settings.ReportError("\nSource file failure");
            return false;
        }
        if (count == 0) return true;
        if (limit != nullptr) limit->Take(count);
        uint32_t written = 0;
        const bool whole =
            InternetWriteFile(handle, block.data(), static_cast<uint32_t>(count), &written);
        const uint64_t counted = whole ? count : written / kProgressStep * kProgressStep;
        if (showProgress && counted > 0) settings.PrintProgress(progress.For(sent, counted));
        sent += counted;
        ReportFileProgress(sent, size);
        if (!whole) {
            settings.ReportError("\nUpload failure");
            return false;
        }
    }
}

}  // namespace

bool SendFileBlocks(HINTERNET handle, LocalFile& file, const std::string& displayName,
                    uint64_t size, RateLimit* limit, uint64_t& sent) {
    const bool succeeded = SendAllBlocks(handle, file, displayName, size, limit, sent);
    settings.FlushOutput();
    return succeeded;
}
