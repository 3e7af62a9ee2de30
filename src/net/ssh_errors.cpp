#include "net/ssh_errors.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <string>

#include "net/internet.h"
#include "net/layer_errors.h"

namespace {

// libssh puts this before the server's message when it records an SFTP status as its error.
constexpr std::string_view kServerPrefix = "SFTP server: ";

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

void SetSshError(uint32_t code, std::string_view what, ssh_session_struct* session) {
    std::string text(what);
    const char* detail = session != nullptr ? ssh_get_error(session) : "";
    if (detail != nullptr && detail[0] != '\0') text += std::string(": ") + detail;
    SetLayerError(code, text);
}

std::string SftpStatusText(uint32_t code, std::string_view message) {
    return "SFTP status " + std::to_string(code) + ": " +
           std::string(message.empty() ? StatusName(code) : message);
}

SftpFailure DescribeSftpError(sftp_session_struct* sftp) {
    const int code = sftp_get_error(sftp);
    std::string_view detail = ssh_get_error(sftp->session);
    if (code == SSH_FX_OK || code == SSH_FX_NO_CONNECTION || code == SSH_FX_CONNECTION_LOST) {
        return {ERROR_INTERNET_CONNECTION_ABORTED,
                "The SFTP request failed" + (detail.empty() ? "" : ": " + std::string(detail))};
    }
    if (detail.starts_with(kServerPrefix)) {
        detail.remove_prefix(kServerPrefix.size());
    } else {
        detail = {};
    }
    return {ERROR_INTERNET_EXTENDED_ERROR, SftpStatusText(static_cast<uint32_t>(code), detail)};
}

void SetSftpError(sftp_session_struct* sftp) {
    const SftpFailure failure = DescribeSftpError(sftp);
    if (failure.code == ERROR_INTERNET_EXTENDED_ERROR) {
        SetServerRefusal(failure.text);
    } else {
        SetLayerError(failure.code, failure.text);
    }
}
