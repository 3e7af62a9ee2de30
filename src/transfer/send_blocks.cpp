#include "transfer/send_blocks.h"

#include "console/size_format.h"
#include "settings/settings.h"

namespace {

constexpr std::size_t kBlockSize = 4096;

// sent * 100 / size, rounded down, exact for any 64-bit pair. A file that grew after its size
// was taken goes past 100; one whose size was 0 shows 100 rather than dividing by zero.
unsigned Percent(uint64_t sent, uint64_t size) {
    if (size == 0) return 100;
    return static_cast<unsigned>(static_cast<unsigned __int128>(sent) * 100 / size);
}

}  // namespace

bool SendFileBlocks(HINTERNET handle, LocalFile& file, const std::string& displayName,
                    uint64_t size, uint64_t& sent) {
    const std::string sizeText = FormatSize(size);
    unsigned char block[kBlockSize];
    for (;;) {
        std::size_t count = 0;
        if (!file.Read(block, sizeof block, count)) {
            settings.ReportError("\nSource file failure");
            return false;
        }
        if (count == 0) return true;
        uint32_t written = 0;
        if (!InternetWriteFile(handle, block, static_cast<uint32_t>(count), &written)) {
            settings.ReportError("\nUpload failure");
            return false;
        }
        sent += written;
        if (settings.displayLevel >= DISPLAY_PROGRESS) {
            settings.PrintAtLevel("\r%s: %s of %s (%u%%)...      ", DISPLAY_PROGRESS,
                                  displayName.c_str(), FormatSize(sent).c_str(), sizeText.c_str(),
                                  Percent(sent, size));
        }
    }
}
