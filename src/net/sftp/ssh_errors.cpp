#include "net/sftp/ssh_errors.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <string>

#include "net/fault.h"

namespace {

// The protocol's own name for a status, for a server that sends no message.
std::string_view StatusName(uint32_t code) {
    switch (code) {
        case SSH_FX_EOF:
            return "End of file";
        case SSH_FX_NO_SUCH_FILE:
            return "No such file";
        case SSH_FX_PERMISSION_DENIED:
            return "Permission denied";
        case SSH_FX_BAD_MESSAGE:
            return "Bad message";
        case SSH_FX_OP_UNSUPPORTED:
            return "Operation unsupported";
        default:
            return "Failure";
    }
}

}  // namespace

void SetSshError(net::ErrorKind kind, std::string_view what, ssh_session_struct* session) {
    std::string text(what);
    const char* detail = session != nullptr ? ssh_get_error(session) : "";
    if (detail != nullptr && detail[0] != '\0') text += std::string(": ") + detail;
    SetLayerError(kind, text);
}

std::string SftpStatusText(uint32_t code, std::string_view message) {
    return "SFTP status " + std::to_string(code) + ": " +
           std::string(message.empty() ? StatusName(code) : message);
}
