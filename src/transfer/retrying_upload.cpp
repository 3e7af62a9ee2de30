#include "transfer/retrying_upload.h"

#include <cstdint>

#include "console/outcome_report.h"
#include "settings/settings.h"
#include "transfer/part_name.h"
#include "transfer/remote_check.h"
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

}  // namespace

bool UploadWithRetries(ServerLink& link, const ProtocolTraits& traits, LocalFile& file,
                       const std::string& displayName, const std::string& remoteName,
                       TransferStats& stats) {
    net::Destination& destination = *link.destination;
    const bool atomic = OptionSet(OPT_ATOMIC);
    const std::string target = atomic ? PartName(remoteName, traits.escapeNames) : remoteName;
    TransferStats last;
    uint64_t offset = 0;   // where the current attempt starts in the file
    uint64_t reached = 0;  // how far the last attempt got
    const auto fail = [&](const Failure& failure, AttemptEnd end) {
        ReportFailure(failure, last);
        return AttemptResult{end, failure.cause};
    };
    const auto deliver = [&] {
        NoteFileAttempt();
        last = TransferStats{};
        const StoreAttempt stored =
            StoreFile(destination, traits, file, displayName, target, offset);
        stats.totalBytes += stored.bytes;
        reached = offset + stored.bytes;
        if (stored.failure) {
            return fail(*stored.failure,
                        file.HadLocalFault() ? AttemptEnd::FailedFinally : AttemptEnd::Failed);
        }
        if (OptionSet(OPT_VERIFY)) {
            const RemoteCheck check = CheckRemoteCopy(destination, target, file);
            if (check.failure) {
                return fail(*check.failure, check.copy == RemoteCopy::Short
                                                ? AttemptEnd::Failed
                                                : AttemptEnd::FailedFinally);
            }
        }
        if (atomic) {
            if (net::Result<void> renamed = destination.Rename(target, remoteName);
                !renamed.Ok()) {
                return fail(NetworkFailure(EXIT_UPLOAD, "Rename failed", renamed.Fault()),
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
    if (atomic) (void)destination.Remove(target);
    stats.AddFailures(last);
    return false;
}
