// File names fitted into a fixed width for the name line.
#pragma once

#include <string>
#include <string_view>

// A name shorter than maximum comes back whole; a longer one becomes its first k bytes, "..."
// and its last k bytes, k = (maximum - 3) / 2, each cut moved back so that no UTF-8
// character is split. A maximum below 3 gives that many dots.
std::string ShortenName(std::string_view name, unsigned maximum);
