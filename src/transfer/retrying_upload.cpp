#include "transfer/retrying_upload.h"

#include "console/outcome_report.h"
#include "settings/settings.h"
#include "transfer/retry_loop.h"

bool UploadWithRetries(ServerLink& link, const FileTransfer& transfer, LocalFile& file,
                       const std::string& displayName, const std::string& remoteName,
                       TransferStats& stats) {
    TransferStats last;
    const auto attempt = [&] {
        NoteFileAttempt();
        last = TransferStats{};
        const bool sent = transfer.upload(link, file, displayName, remoteName, last);
        stats.totalBytes += last.totalBytes;
        if (sent) return AttemptEnd::Done;
        return file.HadLocalFault() ? AttemptEnd::FailedLocally : AttemptEnd::Failed;
    };
    const auto prepare = [&](FaultKind kind) {
        if (kind == FaultKind::ConnectionLost && transfer.connectionLost != nullptr) {
            transfer.connectionLost(link);
        }
        if (file.Seek(0)) return true;
        settings.ReportError("Source file failure");
        last = TransferStats{};
        last.CountFailure(EXIT_UPLOAD);
        return false;
    };
    if (RetryTransientFaults(displayName, transfer.replies, attempt, prepare)) return true;
    stats.AddFailures(last);
    return false;
}
