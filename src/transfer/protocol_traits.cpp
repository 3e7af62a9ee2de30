#include "transfer/protocol_traits.h"

namespace {

using Base = ProtocolTraits::Base;
using Completion = ProtocolTraits::Completion;
using DeleteReport = ProtocolTraits::DeleteReport;
using KeepTime = ProtocolTraits::KeepTime;

constexpr ProtocolTraits kTraits[] = {
    // protocol, summary name, escapeNames, replies, connect replies,
    // open failure and its status, body failure, completion,
    // rename replaces, publishes atomically, resumes, delete report, keep time,
    // folder failure may be the connection, note on /proxy, base path, names are URL paths
    {net::Protocol::Http, "HTTP", true, ReplyFamily::Http, ReplyFamily::Http,
     "Upload failure", EXIT_UPLOAD, "\nUpload failure", Completion::Status,
     true, false, false, DeleteReport::Unsent, KeepTime::Unsupported,
     false, nullptr, Base::UrlPath, true},
    {net::Protocol::Ftp, "FTP", false, ReplyFamily::Ftp, ReplyFamily::Ftp,
     "FTP initialization failed", EXIT_INITIALIZATION, "\nUpload failure", Completion::Plain,
     false, false, true, DeleteReport::None, KeepTime::AfterStore,
     true, nullptr, Base::LoginFolder, false},
    // A store the server refuses to open (no permission, a folder in the way) is an upload
    // failure with the server's status text. SFTP's connection retries read refusals as HTTP's
    // do: none of its refusals passes. libssh connects by itself, past libcurl's proxy settings.
    {net::Protocol::Sftp, "SFTP", false, ReplyFamily::Sftp, ReplyFamily::Http,
     "Upload failure", EXIT_UPLOAD, "\nUpload failure", Completion::Plain,
     false, false, true, DeleteReport::None, KeepTime::WithStore,
     true, "/proxy has no effect on sftp://: the SSH connection is direct.",
     Base::TildeBelowLogin, false},
    // Keys are the local names unencoded; an object appears whole only once complete.
    {net::Protocol::S3, "S3", false, ReplyFamily::Http, ReplyFamily::Http,
     "Upload failure", EXIT_UPLOAD, "Upload failure", Completion::StatusWhenAnswered,
     true, true, false, DeleteReport::Any, KeepTime::WithStore,
     false, nullptr, Base::UrlPath, false},
};

}  // namespace

const ProtocolTraits& TraitsFor(net::Protocol protocol) {
    return kTraits[static_cast<int>(protocol)];
}
