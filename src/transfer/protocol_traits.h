// What the run needs to know of each protocol before (and without) connecting: the dry run,
// the connection summary, the names, the messages of its failures. One row per protocol
// (protocol_traits.cpp); everything the server decides is asked of its Destination instead.
#pragma once

#include "net/url_parts.h"
#include "transfer/exit_code.h"
#include "transfer/retry_policy.h"

struct ProtocolTraits {
    net::Protocol protocol;
    const char* summaryName;  // "Protocol: NAME" of the connection summary
    // Local names join the remote path percent-encoded, and the URL may carry a query (HTTP
    // URLs); otherwise paths are raw bytes.
    bool escapeNames;
    ReplyFamily replies;         // whose numbers the server's refusals carry
    ReplyFamily connectReplies;  // the same for the run's connection
    // The message and status of a store the server would not start, and the message of one
    // whose block could not go.
    const char* openFailure;
    ExitCode openFailureStatus;
    const char* bodyFailure;
    // How the completion line goes: "uploaded." as the last byte goes, before the server's
    // final reply; or with the final status ("uploaded [201]") once it came, also for a
    // refusal, where WhenAnswered leaves it out without a status.
    enum class Completion { Plain, Status, StatusWhenAnswered } completion;
    // The protocol's rename replaces an existing target by itself (WebDAV's MOVE with
    // "Overwrite: T"); file servers may refuse to, and an old copy is moved aside first.
    bool renameReplaces;
    // A stored file appears only once whole (S3): /atomic needs no temporary.
    bool publishesAtomically;
    // A store may continue a file part way, where the server says it can (Destination::CanResume).
    bool resumes;
    // Which failures of a /delete are reported (never counted).
    enum class DeleteReport { None, Unsent, Any } deleteReport;
    // /keeptime: the time is set after the store (FTP's MFMT), with it (SFTP), cannot be set (a
    // note once per run), or is not asked for.
    enum class KeepTime { AfterStore, WithStore, Unsupported, Ignored } keepTime;
    // A folder the server could not make sure of may be a connection made anew that failed:
    // then "Connection failed", status 5.
    bool folderFailureMayBeConnection;
    // Said once (stderr) when /proxy cannot apply to the connection; null where it does.
    const char* proxyNote;
    // The remote base path: below the login folder (FTP), the URL path unless it starts with
    // "/~/" (SFTP), or the URL path itself (HTTP, S3).
    enum class Base { LoginFolder, TildeBelowLogin, UrlPath } base;
    // The outcome records give remote names as URL paths already (HTTP).
    bool namesAreUrlPaths;
};

const ProtocolTraits& TraitsFor(net::Protocol protocol);
