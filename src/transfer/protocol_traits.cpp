#include "transfer/protocol_traits.h"

namespace {

using Base = ProtocolTraits::Base;

// protocol, summary name, escapeNames, replies, connect replies, open failure and its status,
// completion shows status, rename replaces, resumes, reports unsent delete, note on /proxy, base path
constexpr ProtocolTraits kTraits[] = {
    {net::Protocol::Http, "HTTP", true, ReplyFamily::Http, ReplyFamily::Http, "Upload failure",
     EXIT_UPLOAD, true, true, false, true, nullptr, Base::UrlPath},
    {net::Protocol::Ftp, "FTP", false, ReplyFamily::Ftp, ReplyFamily::Ftp,
     "FTP initialization failed", EXIT_INITIALIZATION, false, false, true, false, nullptr,
     Base::LoginFolder},
    // A store the server refuses to open (no permission, a folder in the way) is an upload
    // failure with the server's status text. SFTP's connection retries read refusals as HTTP's
    // do: none of its refusals passes. libssh connects by itself, past libcurl's proxy settings.
    {net::Protocol::Sftp, "SFTP", false, ReplyFamily::Sftp, ReplyFamily::Http, "Upload failure",
     EXIT_UPLOAD, false, false, true, false,
     "/proxy has no effect on sftp://: the SSH connection is direct.", Base::TildeBelowLogin},
};

}  // namespace

const ProtocolTraits& TraitsFor(net::Protocol protocol) {
    for (const ProtocolTraits& traits : kTraits) {
        if (traits.protocol == protocol) return traits;
    }
    return kTraits[0];
}
