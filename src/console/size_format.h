// Byte counts as the progress lines and the summary show them.
#pragma once

#include <cstdint>
#include <string>

// At most four significant digits and a unit ("Bytes", "KB", "MB", "GB", "TB", "PB", "EB"),
// with no blank between: 1536 gives "1.5KB", 1048575 gives "1024KB". Halves round up.
std::string FormatSize(uint64_t count);
