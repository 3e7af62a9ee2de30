// ASCII letter case, for words compared or shown regardless of it (switch and level names, host
// names, URL schemes). Only A-Z and a-z are letters here, whatever the locale; every other byte,
// UTF-8 included, stays as it is.
#pragma once

#include <string_view>

// c with A-Z made a-z.
char AsciiLower(char c);

// Whether a and b are the same bytes once A-Z are made a-z in both.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
