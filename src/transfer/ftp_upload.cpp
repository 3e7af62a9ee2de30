#include "transfer/ftp_upload.h"

#include <cstdint>

#include "console/size_format.h"
#include "posix/last_error.h"
#include "settings/settings.h"
#include "transfer/ftp_folder.h"
#include "transfer/replacing_rename.h"
#include "transfer/send_blocks.h"

namespace {

// How a store that cannot be opened is reported and counted.
struct OpenFailure {
    const char* message;
    ExitCode code;
};

bool UploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                const std::string& remoteName, uint64_t offset, TransferStats& stats,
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
    // A file that is not there yet is no failure: the outcome is not examined. Under /atomic
    // the old copy stays until the new one replaces it; a continued store keeps what is there.
    if ((settings.options & (OPT_DELETE | OPT_ATOMIC)) == OPT_DELETE && offset == 0) {
        FtpDeleteFileA(link.connection, remoteName.c_str());
    }

    HINTERNET remote = offset > 0 ? FtpOpenFileFromA(link.connection, remoteName.c_str(), offset)
                                  : FtpOpenFileA(link.connection, remoteName.c_str(), GENERIC_WRITE,
                                                 FTP_TRANSFER_TYPE_BINARY, 0);
    if (remote == nullptr) {
        settings.ReportError(openFailure.message);
        stats.CountFailure(openFailure.code);
        return false;
    }

    // A continued store shows its progress from the offset on.
    uint64_t sent = offset;
    bool succeeded = SendFileBlocks(remote, file, displayName, size, link.rateLimit, sent);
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
    stats.totalBytes += sent - offset;
    return succeeded;
}

}  // namespace

bool FileServerSize(ServerLink& link, const std::string& remoteName, uint64_t& size) {
    return FtpGetFileSizeA(link.connection, remoteName.c_str(), &size);
}

RenameOutcome FileServerRename(ServerLink& link, const std::string& from, const std::string& to) {
    const RenameSteps steps{
        [&link](const std::string& a, const std::string& b) {
            return FtpRenameFileA(link.connection, a.c_str(), b.c_str());
        },
        [&link](const std::string& path) {
            uint64_t size = 0;
            return FtpGetFileSizeA(link.connection, path.c_str(), &size);
        },
        [&link](const std::string& path) { return FtpDeleteFileA(link.connection, path.c_str()); }};
    return ReplaceByRename(steps, from, to);
}

bool FileServerRemove(ServerLink& link, const std::string& remoteName) {
    return FtpDeleteFileA(link.connection, remoteName.c_str());
}

bool FileServerAbandon(ServerLink& link, const std::string& remoteName) {
    return FtpAbandonStoreA(link.connection, remoteName.c_str());
}

bool FileServerCanResume(ServerLink& link) { return FtpCanContinueStoreA(link.connection); }

bool FileServerSha256(ServerLink& link, const std::string& remoteName, bool& offered,
                      std::string& digest) {
    char hex[65];
    uint32_t length = sizeof hex;
    if (!FtpGetFileSha256A(link.connection, remoteName.c_str(), &offered, hex, &length)) {
        return false;
    }
    if (offered) digest.assign(hex, length);
    return true;
}

bool FtpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                   const std::string& remoteName, uint64_t offset, TransferStats& stats) {
    return UploadFile(link, file, displayName, remoteName, offset, stats,
                      {"FTP initialization failed", EXIT_INITIALIZATION});
}

bool SftpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                    const std::string& remoteName, uint64_t offset, TransferStats& stats) {
    return UploadFile(link, file, displayName, remoteName, offset, stats,
                      {"Upload failure", EXIT_UPLOAD});
}
