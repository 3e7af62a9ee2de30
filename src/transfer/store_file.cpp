#include "transfer/store_file.h"

#include "console/size_format.h"
#include "posix/stop_signal.h"
#include "settings/settings.h"
#include "transfer/file_source.h"
#include "transfer/kept_time.h"

namespace {

using Completion = ProtocolTraits::Completion;
using DeleteReport = ProtocolTraits::DeleteReport;
using KeepTime = ProtocolTraits::KeepTime;

// The completion line with the server's status number.
void PrintCompletion(const ProtocolTraits& traits, const std::string& displayName, uint64_t sent,
                     uint32_t status) {
    if (traits.completion == Completion::Plain || !settings.ShowsFileLines()) return;
    if (traits.completion == Completion::StatusWhenAnswered && status == 0) return;
    settings.PrintAtLevel("\r%s: %s uploaded [%u]          \n", DISPLAY_PROGRESS,
                          displayName.c_str(), FormatSize(sent).c_str(), status);
}

// Whether a fault met while making sure of a folder was the connection's rather than the
// folder's: the connection made anew for the request (after a broken one) could not be made
// (refused, its name, certificate, handshake or login refused), or the server closed it with 421.
// A request ended by a stop signal or a time-out is neither.
bool ConnectionFailed(const net::Fault& fault) {
    if (StopSignal() != 0) return false;
    switch (fault.kind) {
        case net::ErrorKind::CannotConnect:
        case net::ErrorKind::NameNotResolved:
        case net::ErrorKind::LoginRefused:
        case net::ErrorKind::Security:
        case net::ErrorKind::HandshakeCut:
            return true;
        case net::ErrorKind::Refused:
            return fault.reply.answersLogin || fault.reply.code == 421;
        default:
            return false;
    }
}

bool DeleteFailureShown(const ProtocolTraits& traits, const net::Fault& fault) {
    switch (traits.deleteReport) {
        case DeleteReport::None:
            return false;
        case DeleteReport::Unsent:
            return fault.kind != net::ErrorKind::Refused;
        case DeleteReport::Any:
            return true;
    }
    return false;
}

// /keeptime once a store went through: MFMT where the server offers it (a refusal or a server
// without it is noted once per run), or the outcome of the SFTP store's FSETSTAT.
void KeepModifiedTime(net::Destination& destination, const ProtocolTraits& traits,
                      const std::string& remoteName, int64_t modified, bool refused) {
    if (traits.keepTime == KeepTime::WithStore) {
        if (refused) NoteTimeNotKept(TimeNotKept::Refused);
        return;
    }
    if (traits.keepTime != KeepTime::AfterStore) return;
    const net::Result<bool> set = destination.SetModified(remoteName, modified);
    if (!set.Ok()) {
        NoteTimeNotKept(TimeNotKept::Refused);
    } else if (!set.Value()) {
        NoteTimeNotKept(TimeNotKept::NoMfmt);
    }
}

}  // namespace

StoreAttempt StoreFile(net::Destination& destination, const ProtocolTraits& traits,
                       LocalFile& file, const std::string& displayName,
                       const std::string& remoteName, uint64_t offset, RateLimit* limit) {
    if (net::Result<void> login = destination.CheckLogin(); !login.Ok()) {
        return {0, NetworkFailure(EXIT_UPLOAD, "Base64 encoding failed", login.Fault())};
    }
    // The size only feeds the progress line; it is taken once, before anything is sent.
    uint64_t size = 0;
    if (!file.Size(size)) return {0, LocalFailure(EXIT_UPLOAD, "Source file failure")};
    if (OptionSet(OPT_VALIDATE)) {
        if (net::Result<void> made = destination.EnsureFolderOf(remoteName); !made.Ok()) {
            // The first folder request of a retry is where a connection made anew fails.
            if (traits.folderFailureMayBeConnection && ConnectionFailed(made.Fault())) {
                return {0, NetworkFailure(EXIT_CONNECTION, "Connection failed", made.Fault())};
            }
            return {0, NetworkFailure(EXIT_UPLOAD, "Unable to create target folder on server",
                                      made.Fault())};
        }
    }
    // A file that is not there yet is no failure. Under /atomic the old copy stays until the new
    // one replaces it; a continued store keeps what is there.
    if (OptionSet(OPT_DELETE) && !OptionSet(OPT_ATOMIC) && offset == 0) {
        const net::Result<void> removed = destination.Remove(remoteName);
        if (!removed.Ok() && DeleteFailureShown(traits, removed.Fault())) {
            settings.ReportFailure("Could not delete file on server",
                                   net::Explanation(removed.Fault()));
        }
    }

    const bool keepTime = OptionSet(OPT_KEEPTIME);
    // A continued store shows its progress from the offset on.
    FileSource source(file, displayName, size, offset, limit,
                      traits.completion == Completion::Plain);
    // WebDAV's properties could hold a time, but no server is bound to give it to the file.
    if (keepTime && traits.keepTime == KeepTime::Unsupported) {
        source.OnStart([] { NoteTimeNotKept(TimeNotKept::Http); });
    }
    net::StoreOptions options{offset, size - offset, OptionSet(OPT_POST), std::nullopt};
    if (keepTime && traits.keepTime == KeepTime::WithStore) options.modified = file.Modified().tv_sec;
    auto stored = destination.Store(remoteName, options, source);
    const uint64_t sent = source.SentBytes() - offset;
    if (stored.Ok()) {
        PrintCompletion(traits, displayName, source.SentBytes(), stored.Value().status);
        if (keepTime) {
            KeepModifiedTime(destination, traits, remoteName, file.Modified().tv_sec,
                             stored.Value().timeRefused);
        }
        return {sent, std::nullopt};
    }
    net::StoreFault& fault = stored.Fault();
    switch (fault.stage) {
        case net::StoreStage::Open:
            return {sent, NetworkFailure(traits.openFailureStatus, traits.openFailure,
                                         std::move(fault.fault))};
        case net::StoreStage::Source:
            return {sent, source.ReadFailure()};
        case net::StoreStage::Body:
            return {sent, NetworkFailure(EXIT_UPLOAD, traits.bodyFailure, std::move(fault.fault))};
        case net::StoreStage::Final:
            break;
    }
    // The server's final word decides: a store it did not keep fails the file, so /move and
    // /archive leave it alone.
    PrintCompletion(traits, displayName, source.SentBytes(), fault.status);
    return {sent, NetworkFailure(EXIT_UPLOAD, "Upload failure", std::move(fault.fault))};
}
