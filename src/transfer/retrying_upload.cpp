#include "transfer/retrying_upload.h"

#include <algorithm>
#include <cstdint>

#include "console/outcome_report.h"
#include "settings/settings.h"
#include "transfer/part_name.h"
#include "transfer/remote_check.h"
#include "transfer/retry_loop.h"

namespace {

// Where a store that broke after reaching `reached` bytes of the file continues: the size of
// the server's copy when it lies between 1 and reached and the server can continue, else 0.
uint64_t ResumeOffset(ServerLink& link, const FileTransfer& transfer, const std::string& name,
                      uint64_t reached) {
    if (transfer.remote.canResume == nullptr || reached == 0) return 0;
    uint64_t held = 0;
    if (!transfer.remote.size(link, name, held) || held == 0 || held > reached) return 0;
    return transfer.remote.canResume(link) ? held : 0;
}

}  // namespace

bool UploadWithRetries(ServerLink& link, const FileTransfer& transfer, LocalFile& file,
                       const std::string& displayName, const std::string& remoteName,
                       TransferStats& stats) {
    // Where a file appears only once whole, /atomic has nothing to do.
    const bool atomic = OptionSet(OPT_ATOMIC) && !transfer.publishesAtomically;
    const std::string target = atomic ? PartName(remoteName, transfer.escapeNames) : remoteName;
    TransferStats last;
    bool keepTemporary = false;  // the temporary is the one copy left: never removed
    uint64_t offset = 0;         // where the current attempt starts in the file
    // How far the attempts got, kept across attempts that sent nothing (a reconnect that failed),
    // so the next one that connects still asks the server where to go on.
    uint64_t reached = 0;

    const auto deliver = [&] {
        NoteFileAttempt();
        last = TransferStats{};
        const bool sent = transfer.upload(link, file, displayName, target, offset, last);
        stats.totalBytes += last.totalBytes;
        reached = std::max(reached, offset + last.totalBytes);
        if (!sent) return file.HadLocalFault() ? AttemptEnd::FailedFinally : AttemptEnd::Failed;
        // A server may answer REST with 350 and write from byte 0 all the same: the size of a
        // continued store is checked once, /verify or not.
        const bool verify = OptionSet(OPT_VERIFY);
        if (verify || offset > 0) {
            bool localFault = false;
            const RemoteCopy copy = verify
                                        ? CheckRemoteCopy(link, transfer, target, file, localFault)
                                        : CheckRemoteSize(link, transfer, target, file, localFault);
            if (copy != RemoteCopy::Whole) {
                settings.ReportError(localFault ? "Source file failure"
                                     : verify   ? "Verification failed"
                                                : "Upload failure");
                last.CountFailure(EXIT_UPLOAD);
                return copy == RemoteCopy::Short ? AttemptEnd::Failed : AttemptEnd::FailedFinally;
            }
        }
        const RenameOutcome renamed =
            atomic ? transfer.remote.rename(link, target, remoteName) : RenameOutcome::Renamed;
        if (renamed != RenameOutcome::Renamed) {
            keepTemporary = renamed == RenameOutcome::TemporaryKept;
            settings.ReportError("Rename failed");
            last.CountFailure(EXIT_UPLOAD);
            return AttemptEnd::FailedFinally;
        }
        return AttemptEnd::Done;
    };
    const auto prepare = [&](FaultKind kind) {
        if (kind == FaultKind::ConnectionLost && transfer.connectionLost != nullptr) {
            transfer.connectionLost(link);
        }
        offset = ResumeOffset(link, transfer, target, reached);
        if (file.Seek(offset)) return true;
        settings.ReportError("Source file failure");
        last = TransferStats{};
        last.CountFailure(EXIT_UPLOAD);
        return false;
    };
    if (RetryTransientFaults(displayName, transfer.replies, deliver, prepare)) return true;
    // Best effort: a temporary the server will not remove is left for a later run to replace.
    if (atomic && !keepTemporary) transfer.remote.remove(link, target);
    if (transfer.remote.abandon != nullptr) transfer.remote.abandon(link, target);
    stats.AddFailures(last);
    return false;
}
