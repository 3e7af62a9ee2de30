// The S3 transfer: one open file stored as an object of the link's bucket (net/s3).
#pragma once

#include "transfer/file_transfer.h"

// With /validate, first makes sure the bucket exists (created in the run's region when it is
// missing; "Unable to create target folder on server" otherwise). With /delete, a DELETE of the
// key first. Stores the file whole from offset 0 (one PUT, or a multipart upload from the part
// size on), prints a progress line per 4096 bytes taken and the completion line with the
// server's status number. A refusal fails the file ("Upload failure", status 8), explained by
// the status line and S3's error code and message.
bool S3UploadFile(ServerLink& link, LocalFile& file, const std::string& displayName,
                  const std::string& remoteName, uint64_t offset, TransferStats& stats);

// The remote operations on the bucket: HEAD for the size, DELETE; no rename (none is needed);
// the ETag compared with the MD5 computed while sending.
bool S3RemoteSize(ServerLink& link, const std::string& remoteName, uint64_t& size);
bool S3Remove(ServerLink& link, const std::string& remoteName);
RenameOutcome S3Rename(ServerLink& link, const std::string& from, const std::string& to);
bool S3MatchesSentDigest(ServerLink& link, const std::string& remoteName);

// S3 as the walk uses it. Keys are the local names unencoded; an object appears whole only once
// complete, so /atomic stores under the name itself.
inline constexpr FileTransfer kS3Transfer{
    S3UploadFile,
    false,
    ReplyFamily::Http,
    nullptr,
    {S3RemoteSize, S3Rename, S3Remove, nullptr, nullptr, nullptr, nullptr, S3MatchesSentDigest},
    true};
