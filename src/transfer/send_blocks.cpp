#include "transfer/send_blocks.h"

#include <span>

#include "settings/settings.h"
#include "transfer/file_source.h"

namespace {

bool SendAllBlocks(HINTERNET handle, FileSource& source) {
    for (;;) {
        std::span<const unsigned char> block;
        if (!source.Next(block)) return false;
        if (block.empty()) return true;
        uint32_t written = 0;
        const bool whole = InternetWriteFile(handle, block.data(),
                                             static_cast<uint32_t>(block.size()), &written);
        source.Took(whole ? block.size() : written);
        if (!whole) {
            settings.ReportError("\nUpload failure");
            return false;
        }
    }
}

}  // namespace

bool SendFileBlocks(HINTERNET handle, LocalFile& file, const std::string& displayName,
                    uint64_t size, RateLimit* limit, uint64_t& sent) {
    FileSource source(file, displayName, size, limit, sent);
    const bool succeeded = SendAllBlocks(handle, source);
    sent = source.Sent();
    settings.FlushOutput();
    return succeeded;
}
