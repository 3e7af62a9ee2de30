// The texts of an HTTP head: the header lines a request sends, and the status line a response
// starts with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The header lines of a header text that may hold several, cut at every CR and LF, empty ones
// dropped; so no line break ever reaches the request inside a header.
std::vector<std::string> SplitHeaderLines(std::string_view text);

// A header line as the request sends it to the server at origin ("scheme://host:port"): a
// WebDAV "Destination:" that names a path becomes the absolute URI RFC 4918 asks for (Apache's
// mod_dav answers a bare path with 400); every other line stays as it is.
std::string WithAbsoluteDestination(std::string_view line, std::string_view origin);

// A response's header line as the status line the failure report shows: the line without the
// CR and LF bytes that end it, followed by "\n". Nothing when the line does not begin with
// "HTTP/" (an ordinary header).
std::optional<std::string> StatusLineOf(std::string_view headerLine);
