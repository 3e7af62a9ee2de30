// The file-server transfers: one open file stored under its remote name on the link's FTP or
// SFTP connection.
#pragma once

#include "transfer/file_transfer.h"
#include "transfer/ftp_folder.h"

// With /validate, first makes sure the remote folder exists (EnsureFtpFolder); with /delete
// (not under /atomic, nor for a store that continues), a DELE of the remote name whose outcome
// is ignored. Then a binary STOR of
// the file (REST offset first when it continues one), with a progress line per 4096-byte block
// and the completion line. A store whose final reply is not
// 2xx fails the file ("Upload failure"), so /move and /archive leave it alone.
bool FtpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                   const std::string& remoteName, uint64_t offset, TransferStats& stats);

// The remote operations of both: SIZE or a stat (of files only); a rename that moves an existing
// target aside where the server will not rename over it (transfer/replacing_rename.h); DELE or
// remove; the removal of an abandoned store's stand-in; whether stores continue; the server's
// SHA-256 (FTP's HASH where FEAT offers it; never over SFTP); SIZE and MDTM, or
// a stat, for the size and time.
bool FileServerSize(ServerLink& link, const std::string& remoteName, uint64_t& size);
RenameOutcome FileServerRename(ServerLink& link, const std::string& from, const std::string& to);
bool FileServerRemove(ServerLink& link, const std::string& remoteName);
bool FileServerAbandon(ServerLink& link, const std::string& remoteName);
bool FileServerCanResume(ServerLink& link);
bool FileServerSha256(ServerLink& link, const std::string& remoteName, bool& offered,
                      std::string& digest);
bool FileServerStat(ServerLink& link, const std::string& remoteName, RemoteFileStat& stat);
inline constexpr RemoteFileOps kFileServerOps{
    FileServerSize,      FileServerRename, FileServerRemove, FileServerAbandon,
    FileServerCanResume, FileServerSha256, FileServerStat};

// The FTP protocol as the walk uses it: paths are raw bytes, so names join unescaped. A new
// connection logs in afresh, so the folders it walks are asked again.
inline constexpr FileTransfer kFtpTransfer{FtpUploadFile, false, ReplyFamily::Ftp, ForgetFtpFolders,
                                           kFileServerOps};

// The same over SFTP, but a store the server refuses to open (no permission, a folder in the
// way) is an upload failure ("Upload failure", status 8) with the server's status text.
bool SftpUploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                    const std::string& remoteName, uint64_t offset, TransferStats& stats);

// The SFTP protocol as the walk uses it: paths are raw bytes too.
inline constexpr FileTransfer kSftpTransfer{SftpUploadFile, false, ReplyFamily::Sftp,
                                            ForgetFtpFolders, kFileServerOps};
