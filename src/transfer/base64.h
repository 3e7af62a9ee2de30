// Base64 (RFC 4648, section 4) for the Basic authorization header.
#pragma once

#include <cstddef>

// Writes the Base64 text of count bytes, terminated, into output. capacity is in/out: the room
// in output on entry, the characters written (terminator not counted) on success. Fails, writing
// nothing, when 4*ceil(n/3) + 2*floor(r0/76) + 2 > capacity, r0 = floor(4n/3) + n % 3.
bool EncodeBase64(const unsigned char* bytes, std::size_t count, char* output,
                  std::size_t* capacity);
