// libssh's failures as faults (net/fault.h). Private to src/net. Every failing SFTP call
// of the layer calls exactly one of these, or one of net/fault.h, once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/fault.h"

struct ssh_session_struct;

// The SSH session failed (connect, key exchange, a broken connection): its kind, and libssh's own
// explanation after what (a short phrase: "Cannot connect to 127.0.0.1 port 22").
void SetSshError(net::ErrorKind kind, std::string_view what, ssh_session_struct* session);

// A status reply as the refusal shows it: "SFTP status 3: Permission denied", the server's own
// message, or the status's name when the server sent none.
std::string SftpStatusText(uint32_t code, std::string_view message);
