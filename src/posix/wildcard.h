// Matching of file names against the last element of a local pattern.
#pragma once

#include <string_view>

// True when the name matches the pattern: '*' matches any run of bytes (also empty), '?'
// exactly one byte, every other byte itself, case-sensitively. "*.*" matches every name,
// with or without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);
