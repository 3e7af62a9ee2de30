// JSON string literals of arbitrary bytes, so that output built from file names and server
// replies is always valid JSON.
#pragma once

#include <string>
#include <string_view>

// Appends bytes to out as one JSON string literal, quotes included. Valid UTF-8 passes as it
// is, except '"', '\' and the control characters, which are escaped. Every byte that is not
// part of valid UTF-8 becomes "\udcXX" (XX its value): a lone low surrogate, as Python's
// "surrogateescape" decodes it, so such a reader gets the original bytes back with
// os.fsencode().
void AppendJsonString(std::string& out, std::string_view bytes);
