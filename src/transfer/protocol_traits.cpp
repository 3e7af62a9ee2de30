#include "transfer/protocol_traits.h"

namespace {

using Base = ProtocolTraits::Base;

// protocol, summary name, escapeNames, replies, connect replies, open failure and its status,
// completion shows status, resumes, reports unsent delete, base path
constexpr ProtocolTraits kTraits[] = {
    {net::Protocol::Http, "HTTP", true, ReplyFamily::Http, ReplyFamily::Http, "Upload failure",
     EXIT_UPLOAD, true, false, true, Base::UrlPath},
    {net::Protocol::Ftp, "FTP", false, ReplyFamily::Ftp, ReplyFamily::Ftp,
     "FTP initialization failed", EXIT_INITIALIZATION, false, true, false, Base::LoginFolder},
    // A store the server refuses to open (no permission, a folder in the way) is an upload
    // failure with the server's status text. SFTP's connection retries read refusals as HTTP's
    // do: none of its refusals passes.
    {net::Protocol::Sftp, "SFTP", false, ReplyFamily::Sftp, ReplyFamily::Http, "Upload failure",
     EXIT_UPLOAD, false, true, false, Base::TildeBelowLogin},
};

}  // namespace

const ProtocolTraits& TraitsFor(net::Protocol protocol) {
    for (const ProtocolTraits& traits : kTraits) {
        if (traits.protocol == protocol) return traits;
    }
    return kTraits[0];
}
