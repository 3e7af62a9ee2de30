// What a WebDAV PROPFIND answer (RFC 4918's multistatus XML) tells about one resource.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The request body of a PROPFIND that asks for the size alone.
inline constexpr std::string_view kPropfindContentLength =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:getcontentlength/></D:prop></D:propfind>\n";

// The value of the first getcontentlength element that holds one (under any namespace prefix;
// blanks around the digits allowed); nothing when there is none, as in the empty element of a
// 404 propstat, or when it is no decimal number that fits 64 bits.
std::optional<uint64_t> MultistatusContentLength(std::string_view xml);
