// Byte counts as the progress lines and the summary show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Room for the longest size text, "1023Bytes".
inline constexpr std::size_t kSizeTextCapacity = 9;

// At most four significant digits and a unit ("Bytes", "KB", "MB", "GB", "TB", "PB", "EB"),
// with no blank between: 1536 gives "1.5KB", 1048575 gives "1024KB". Halves round up.
std::string FormatSize(uint64_t count);

// The same text written into out, without allocating; returns its length.
std::size_t FormatSizeInto(uint64_t count, std::span<char, kSizeTextCapacity> out);
