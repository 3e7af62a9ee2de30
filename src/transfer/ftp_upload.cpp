#include "transfer/ftp_upload.h"

#include <cstdint>

#include "console/size_format.h"
#include "posix/last_error.h"
#include "posix/stop_signal.h"
#include "settings/settings.h"
#include "transfer/ftp_folder.h"
#include "transfer/kept_time.h"
#include "transfer/replacing_rename.h"
#include "transfer/retry_policy.h"
#include "transfer/send_blocks.h"

namespace {

// What differs between FTP and SFTP stores: how one that cannot be opened is reported and
// counted, and whether /keeptime sets the time after the store (FTP's MFMT) or with it (SFTP).
struct StoreKind {
    const char* openFailureMessage;
    ExitCode openFailureCode;
    bool timeAfterStore;
};

// Whether the last failure, met while making sure of a folder, was the connection's rather than
// the folder's: the connection made anew for the request (after a broken one) could not be made
// (refused, its name, certificate, handshake or login refused), or the server closed it with 421.
// A request ended by a stop signal or a time-out is neither.
bool ConnectionFailed() {
    if (StopSignal() != 0) return false;
    const Failure failure = LastFailure();
    switch (failure.error) {
        case ERROR_INTERNET_CANNOT_CONNECT:
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
        case ERROR_INTERNET_LOGIN_FAILURE:
        case ERROR_INTERNET_SECURITY_FAILURE:
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
            return true;
        case ERROR_INTERNET_EXTENDED_ERROR:
            return failure.numbers.answersLogin || failure.numbers.code == 421;
        default:
            return false;
    }
}

// /keeptime once a store went through: MFMT where the server offers it (a refusal or a server
// without it is noted once per run), or the outcome of the SFTP store's FSETSTAT.
void KeepTime(ServerLink& link, const std::string& remoteName, const StoreTime& time,
              const StoreKind& kind) {
    if (!kind.timeAfterStore) {
        if (time.refused) NoteTimeNotKept(TimeNotKept::Refused);
        return;
    }
    bool offered = false;
    if (!FtpSetFileTimeA(link.connection, remoteName.c_str(), time.modified, &offered)) {
        NoteTimeNotKept(TimeNotKept::Refused);
    } else if (!offered) {
        NoteTimeNotKept(TimeNotKept::NoMfmt);
    }
}

bool UploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                const std::string& remoteName, uint64_t offset, TransferStats& stats,
                const StoreKind& kind) {
    // The size only feeds the progress line; it is taken once, before anything is sent.
    uint64_t size = 0;
    if (!file.Size(size)) {
        settings.ReportError("Source file failure");
        stats.CountFailure(EXIT_UPLOAD);
        return false;
    }

    if ((settings.options & OPT_VALIDATE) != 0 && !EnsureFtpFolder(link, remoteName)) {
        // The first folder request of a retry is where a connection made anew fails.
        const bool lost = ConnectionFailed();
        settings.ReportError(lost ? "Connection failed"
                                  : "Unable to create target folder on server");
        stats.CountFailure(lost ? EXIT_CONNECTION : EXIT_UPLOAD);
        return false;
    }
    // A file that is not there yet is no failure: the outcome is not examined. Under /atomic
    // the old copy stays until the new one replaces it; a continued store keeps what is there.
    if ((settings.options & (OPT_DELETE | OPT_ATOMIC)) == OPT_DELETE && offset == 0) {
        FtpDeleteFileA(link.connection, remoteName.c_str());
    }

    const bool keepTime = OptionSet(OPT_KEEPTIME);
    StoreTime time{file.Modified().tv_sec};
    HINTERNET remote = offset > 0 || keepTime
                           ? FtpOpenFileFromA(link.connection, remoteName.c_str(), offset,
                                              keepTime ? &time : nullptr)
                           : FtpOpenFileA(link.connection, remoteName.c_str(), GENERIC_WRITE,
                                          FTP_TRANSFER_TYPE_BINARY, 0);
    if (remote == nullptr) {
        settings.ReportError(kind.openFailureMessage);
        stats.CountFailure(kind.openFailureCode);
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
        } else if (keepTime) {
            KeepTime(link, remoteName, time, kind);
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

bool FileServerStat(ServerLink& link, const std::string& remoteName, RemoteFileStat& stat) {
    return FtpGetFileStatA(link.connection, remoteName.c_str(), &stat);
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
                      {"FTP initialization failed", EXIT_INITIALIZATION, true});
}

bool SftpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                    const std::string& remoteName, uint64_t offset, TransferStats& stats) {
    return UploadFile(link, file, displayName, remoteName, offset, stats,
                      {"Upload failure", EXIT_UPLOAD, false});
}
