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
    ReplyFamily replies;          // whose numbers the server's refusals carry
    ReplyFamily connectReplies;   // the same for the run's connection
    // The message and status of a store the server would not start.
    const char* openFailure;
    ExitCode openFailureStatus;
    // The completion line shows the server's final status ("uploaded [201]"), printed once it
    // came; otherwise "uploaded." is printed as the last byte goes, before the final reply.
    bool completionShowsStatus;
    // The protocol's rename replaces an existing target by itself (WebDAV's MOVE with
    // "Overwrite: T"); file servers may refuse to, and an old copy is moved aside first.
    bool renameReplaces;
    // A store may continue a file part way, where the server says it can (Destination::CanResume).
    bool resumes;
    // A /delete whose request could not be sent is reported (never counted).
    bool reportsUnsentDelete;
    // Said once (stderr) when /proxy cannot apply to the connection; null where it does.
    const char* proxyNote;
    // The remote base path: below the login folder (FTP), the URL path unless it starts with
    // "/~/" (SFTP), or the URL path itself (HTTP).
    enum class Base { LoginFolder, TildeBelowLogin, UrlPath } base;
};

const ProtocolTraits& TraitsFor(net::Protocol protocol);
