// The progress lines of one file as the block loop prints them: one line per 4096 bytes sent,
// "\r<name>: <sent> of <size> (<n>%)...      ", formatted a whole block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The bytes each progress line stands for: the block the file was once read and sent in.
inline constexpr std::size_t kProgressStep = 4096;

// sent * 100 / size, rounded down, exact for any 64-bit pair. A file that grew after its size
// was taken goes past 100; one whose size was 0 shows 100 rather than dividing by zero.
unsigned ProgressPercent(uint64_t sent, uint64_t size);

class ProgressLines {
  public:
    // The name and the size text are formatted here, once for the file.
    ProgressLines(std::string_view displayName, uint64_t size);

    // The lines for count more bytes after sent: one for every kProgressStep bytes and one for
    // a shorter rest, each showing the total sent up to its end. The text stays valid until the
    // next call.
    std::string_view For(uint64_t sent, uint64_t count);

  private:
    std::string head_;  // "\r<name>: "
    std::string tail_;  // " of <size> ("
    uint64_t size_;
    std::string text_;
};
