// Percent-encoding of names that become part of an HTTP URL path.
#pragma once

#include <string>
#include <string_view>

// The name as one RFC 3986 path segment: every byte but the unreserved ones (A-Z a-z 0-9
// "-" "." "_" "~") becomes %XX, so "a b#1%.txt" gives "a%20b%231%25.txt".
std::string EscapeUrlSegment(std::string_view name);
