// Base64 (RFC 4648, section 4): the encoder for the Basic authorization header, and the lenient
// decoder for the /credentials token.
#pragma once

#include <cstddef>

// Writes the Base64 text of count bytes, terminated, into output. capacity is in/out: the room
// in output on entry, the characters written (terminator not counted) on success. Fails, writing
// nothing, when 4*ceil(n/3) + 2*floor(r0/76) + 2 > capacity, r0 = floor(4n/3) + n % 3.
bool EncodeBase64(const unsigned char* bytes, std::size_t count, char* output,
                  std::size_t* capacity);

// Decodes length bytes of Base64 text into output. Every byte outside the alphabet ('=', blanks,
// line breaks, anything else) is skipped wherever it stands. Characters are taken in groups of up
// to four; a group of k characters yields floor(6k/8) bytes, so a lone leftover gives none.
// capacity is in/out: the room in output on entry, on return the number of bytes the whole input
// decodes to. Storing stops for good before the first group that would not fit (counting goes
// on). True when every byte was stored. False, capacity untouched, when input or capacity is
// null; a null output only counts and gives false.
bool Base64Decode(const char* input, std::size_t length, unsigned char* output,
                  std::size_t* capacity);
