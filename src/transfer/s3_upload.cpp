#include "transfer/s3_upload.h"

#include "console/size_format.h"
#include "posix/last_error.h"
#include "settings/settings.h"
#include "transfer/file_source.h"

namespace {

// A destination's outcome as the thread's last error; true when it worked.
template <typename Outcome>
bool Took(const Outcome& outcome) {
    if (!outcome.Ok()) InternetSetLastFault(outcome.Fault());
    return outcome.Ok();
}

}  // namespace

bool S3UploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                  const std::string& remoteName, uint64_t /*offset*/, TransferStats& stats) {
    net::s3::S3Destination& bucket = *link.s3;
    uint64_t size = 0;
    if (!file.Size(size)) {
        settings.ReportError("Source file failure");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }
    if (OptionSet(OPT_VALIDATE) && !Took(bucket.EnsureBucket())) {
        settings.ReportError("Unable to create target folder on server");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }
    if (OptionSet(OPT_DELETE) && !Took(bucket.Remove(remoteName))) {
        settings.ReportError("Could not delete file on server");
    }

    FileSource source(file, displayName, size, link.rateLimit);
    const auto stored = bucket.Store(remoteName, {0, size, false}, source);
    stats.totalBytes += source.Sent();
    // The completion line shows the server's final status, as HTTP's does, also for a refusal.
    const uint32_t status = stored.Ok() ? stored.Value().status : stored.Fault().status;
    const bool answered = stored.Ok() || stored.Fault().stage == net::StoreStage::Final;
    if (answered && status != 0 && settings.ShowsFileLines()) {
        settings.PrintAtLevel("\r%s: %s uploaded [%u]          \n", DISPLAY_PROGRESS,
                              displayName.c_str(), FormatSize(source.Sent()).c_str(), status);
    }
    settings.FlushOutput();
    if (stored.Ok()) return true;
    // A source that could not be read has said so itself.
    if (stored.Fault().stage != net::StoreStage::Source) {
        InternetSetLastFault(stored.Fault().fault);
        settings.ReportError("Upload failure");
    }
    stats.CountFailure(EXIT_UPLOAD);
    return false;
}

bool S3RemoteSize(ServerLink& link, const std::string& remoteName, uint64_t& size) {
    const auto held = link.s3->Size(remoteName);
    if (held.Ok()) size = held.Value();
    return Took(held);
}

bool S3Remove(ServerLink& link, const std::string& remoteName) {
    return Took(link.s3->Remove(remoteName));
}

RenameOutcome S3Rename(ServerLink& link, const std::string& from, const std::string& to) {
    return Took(link.s3->Rename(from, to)) ? RenameOutcome::Renamed : RenameOutcome::Refused;
}

bool S3MatchesSentDigest(ServerLink& link, const std::string& remoteName) {
    const std::string mismatch = link.s3->DigestMismatch(remoteName);
    if (!mismatch.empty()) SetLastError(ERROR_INTERNET_INTERNAL_ERROR, mismatch + "\n");
    return mismatch.empty();
}
