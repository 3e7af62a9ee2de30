// What a login or a password may hold.
#pragma once

#include <string_view>

// Whether text holds CR, LF or NUL, any of which would end the protocol line it is sent in (an
// FTP command, an HTTP header, an SSH login) and start another. Such a login or password is
// refused wherever it comes from.
bool BreaksProtocolLine(std::string_view text);
