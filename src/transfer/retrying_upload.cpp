#include "transfer/retrying_upload.h"

#include <algorithm>
#include <cstdint>

#include "console/outcome_report.h"
#include "settings/settings.h"
#include "transfer/part_name.h"
#include "transfer/remote_check.h"
#include "transfer/replacing_rename.h"
#include "transfer/retry_loop.h"
#include "transfer/store_file.h"

namespace {

// Where a store that broke after reaching `reached` bytes of the file continues: the size of
// the server's copy when it lies between 1 and reached and the destination can resume, else 0.
// A protocol that never resumes is asked nothing.
uint64_t ResumeOffset(net::Destination& destination, const ProtocolTraits& traits,
                      const std::string& name, uint64_t reached) {
    if (!traits.resumes || reached == 0) return 0;
    const net::Result<uint64_t> held = destination.Size(name);
    if (!held.Ok() || held.Value() == 0 || held.Value() > reached) return 0;
    return destination.CanResume() ? held.Value() : 0;
}

// The temporary renamed over the target: a rename that replaces where the protocol's does (WebDAV's
// MOVE with "Overwrite: T"), else one that moves an old copy aside first where the server
// refuses (transfer/replacing_rename.h).
RenameEnd Rename(net::Destination& destination, const ProtocolTraits& traits,
                 const std::string& from, const std::string& to) {
    if (!traits.renameReplaces) return ReplaceByRename(StepsOf(destination), from, to);
    net::Result<void> renamed = destination.Rename(from, to);
    if (renamed.Ok()) return {};
    return {RenameOutcome::Refused, std::move(renamed.Fault())};
}

}  // namespace

bool UploadWithRetries(ServerLink& link, const ProtocolTraits& traits, LocalFile& file,
                       const std::string& displayName, const std::string& remoteName,
                       TransferStats& stats) {
    net::Destination& destination = *link.destination;
    // Where a file appears only once whole, /atomic has nothing to do.
    const bool atomic = OptionSet(OPT_ATOMIC) && !traits.publishesAtomically;
    const std::string target = atomic ? PartName(remoteName, traits.escapeNames) : remoteName;
    TransferStats last;
    bool keepTemporary = false;  // the temporary is the one copy left: never removed
    uint64_t offset = 0;         // where the current attempt starts in the file
    // How far the attempts got, kept across attempts that sent nothing (a reconnect that failed),
    // so the next one that connects still asks the server where to go on.
    uint64_t reached = 0;
    const auto fail = [&](const Failure& failure, AttemptEnd end) {
        ReportFailure(failure, last);
        return AttemptResult{end, failure.cause};
    };
    const auto deliver = [&] {
        NoteFileAttempt();
        last = TransferStats{};
        const StoreAttempt stored =
            StoreFile(destination, traits, file, displayName, target, offset, link.rateLimit);
        stats.totalBytes += stored.bytes;
        reached = std::max(reached, offset + stored.bytes);
        if (stored.failure) {
            return fail(*stored.failure,
                        file.HadLocalFault() ? AttemptEnd::FailedFinally : AttemptEnd::Failed);
        }
        // A server may answer REST with 350 and write from byte 0 all the same: the size of a
        // continued store is checked once, /verify or not.
        const bool verify = OptionSet(OPT_VERIFY);
        if (verify || offset > 0) {
            const RemoteCheck check = verify
                                          ? CheckRemoteCopy(destination, target, file)
                                          : CheckRemoteSize(destination, target, file,
                                                            "Upload failure");
            if (check.failure) {
                return fail(*check.failure, check.copy == RemoteCopy::Short
                                                ? AttemptEnd::Failed
                                                : AttemptEnd::FailedFinally);
            }
        }
        if (atomic) {
            const RenameEnd renamed = Rename(destination, traits, target, remoteName);
            if (renamed.outcome != RenameOutcome::Renamed) {
                keepTemporary = renamed.outcome == RenameOutcome::TemporaryKept;
                return fail(NetworkFailure(EXIT_UPLOAD, "Rename failed", renamed.fault),
                            AttemptEnd::FailedFinally);
            }
        }
        return AttemptResult{AttemptEnd::Done, std::nullopt};
    };
    const auto prepare = [&](FaultKind kind) {
        if (kind == FaultKind::ConnectionLost) destination.ForgetConnection();
        offset = ResumeOffset(destination, traits, target, reached);
        if (file.Seek(offset)) return true;
        last = TransferStats{};
        ReportFailure(LocalFailure(EXIT_UPLOAD, "Source file failure"), last);
        return false;
    };
    if (RetryTransientFaults(displayName, traits.replies, deliver, prepare)) return true;
    // Best effort: a temporary the server will not remove is left for a later run to replace.
    if (atomic && !keepTemporary) (void)destination.Remove(target);
    (void)destination.AbandonStore(target);
    stats.AddFailures(last);
    return false;
}
