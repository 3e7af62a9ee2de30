#include "transfer/ftp_upload.h"

#include <cstdint>

#include "console/size_format.h"
#include "settings/settings.h"
#include "transfer/ftp_folder.h"
#include "transfer/send_blocks.h"

namespace {

// How a store that cannot be opened is reported and counted.
struct OpenFailure {
    const char* message;
    ExitCode code;
};

bool UploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                const std::string& remoteName, TransferStats& stats,
                const OpenFailure& openFailure) {
    // The size only feeds the progress line; it is taken once, before anything is sent.
    uint64_t size = 0;
    if (!file.Size(size)) {
        settings.ReportError("Source file failure");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }

    if ((settings.options & OPT_VALIDATE) != 0 && !EnsureFtpFolder(link, remoteName)) {
        settings.ReportError("Unable to create target folder on server");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }
    // A file that is not there yet is no failure: the outcome is not examined.
    if ((settings.options & OPT_DELETE) != 0) FtpDeleteFileA(link.connection, remoteName.c_str());

    HINTERNET remote = FtpOpenFileA(link.connection, remoteName.c_str(), GENERIC_WRITE,
                                    FTP_TRANSFER_TYPE_BINARY, 0);
    if (remote == nullptr) {
        settings.ReportError(openFailure.message);
        stats.CountFailure(openFailure.code);
        return false;
    }

    uint64_t sent = 0;
    bool succeeded = SendFileBlocks(remote, file, displayName, size, sent);
    if (succeeded) {
        settings.PrintAtLevel("\r%s: %s uploaded.            \n", DISPLAY_PROGRESS,
                              displayName.c_str(), FormatSize(sent).c_str());
        // The server's final reply decides: a store it did not keep fails the file.
        if (!InternetCloseHandle(remote)) {
            settings.ReportError("Upload failure");
            succeeded = false;
        }
    } else {
        InternetCloseHandle(remote);
    }

    if (!succeeded) stats.CountFailure(EXIT_UPLOAD);
    stats.totalBytes += sent;
    return succeeded;
}

}  // namespace

bool FtpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                   const std::string& remoteName, TransferStats& stats) {
    return UploadFile(link, file, displayName, remoteName, stats,
                      {"FTP initialization failed", EXIT_INITIALIZATION});
}

bool SftpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                    const std::string& remoteName, TransferStats& stats) {
    return UploadFile(link, file, displayName, remoteName, stats, {"Upload failure", EXIT_UPLOAD});
}
