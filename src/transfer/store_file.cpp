#include "transfer/store_file.h"

#include "console/size_format.h"
#include "settings/settings.h"
#include "transfer/send_blocks.h"

namespace {

// The completion line with the server's status number.
void PrintCompletion(const std::string& displayName, uint64_t sent, uint32_t status) {
    if (!settings.ShowsFileLines()) return;
    settings.PrintAtLevel("\r%s: %s uploaded [%u]          \n", DISPLAY_PROGRESS,
                          displayName.c_str(), FormatSize(sent).c_str(), status);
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
            return {0, NetworkFailure(EXIT_UPLOAD, "Unable to create target folder on server",
                                      made.Fault())};
        }
    }
    // A file that is not there yet is no failure. Under /atomic the old copy stays until the new
    // one replaces it; a continued store keeps what is there.
    if (OptionSet(OPT_DELETE) && !OptionSet(OPT_ATOMIC) && offset == 0) {
        const net::Result<void> removed = destination.Remove(remoteName);
        if (!removed.Ok() && traits.reportsUnsentDelete &&
            removed.Fault().kind != net::ErrorKind::Refused) {
            settings.ReportFailure("Could not delete file on server",
                                   net::Explanation(removed.Fault()));
        }
    }

    // A continued store shows its progress from the offset on.
    FileBlocks blocks(file, displayName, size, offset, limit, !traits.completionShowsStatus);
    const net::StoreOptions options{offset, size - offset, OptionSet(OPT_POST)};
    auto stored = destination.Store(remoteName, options, blocks);
    const uint64_t sent = blocks.SentBytes() - offset;
    if (stored.Ok()) {
        if (traits.completionShowsStatus) {
            PrintCompletion(displayName, blocks.SentBytes(), stored.Value().status);
        }
        return {sent, std::nullopt};
    }
    net::StoreFault& fault = stored.Fault();
    switch (fault.stage) {
        case net::StoreStage::Open:
            return {sent, NetworkFailure(traits.openFailureStatus, traits.openFailure,
                                         std::move(fault.fault))};
        case net::StoreStage::Source:
            return {sent, blocks.ReadFailure()};
        case net::StoreStage::Body:
            return {sent, NetworkFailure(EXIT_UPLOAD, "\nUpload failure", std::move(fault.fault))};
        case net::StoreStage::Final:
            break;
    }
    // The server's final word decides: a store it did not keep fails the file, so /move and
    // /archive leave it alone.
    if (traits.completionShowsStatus) PrintCompletion(displayName, blocks.SentBytes(), fault.status);
    return {sent, NetworkFailure(EXIT_UPLOAD, "Upload failure", std::move(fault.fault))};
}
