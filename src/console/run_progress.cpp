#include "console/run_progress.h"

#include "console/size_format.h"

std::string RunProgressText(uint64_t filesDone, uint64_t filesAll, uint64_t bytes, double seconds) {
    const uint64_t rate =
        seconds > 0 ? static_cast<uint64_t>(static_cast<double>(bytes) / seconds) : 0;
    return std::to_string(filesDone) + " of " + std::to_string(filesAll) + " files, " +
           FormatSize(bytes) + ", " + FormatSize(rate) + "/s";
}
