// One worker's way to the server: its own session and connection for the whole run, and what it
// remembers of the server between files. Each link is used by one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "net/internet.h"
#include "net/s3/s3_destination.h"
#include "transfer/folder_record.h"
#include "transfer/rate_limit.h"

struct ServerLink {
    ServerLink() = default;
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;
    // Closes the connection, then the session.
    ~ServerLink();

    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    // An s3:// run's bucket, in place of session and connection.
    std::unique_ptr<net::s3::S3Destination> s3;
    // The last remote folder made sure of on this connection, or the ancestor of it that the
    // next walk kept (transfer/ftp_folder.h); empty at start.
    std::string validatedFolder;
    // The folders the run's links are making, shared by all of them; null for a link alone.
    FolderRecord* folders = nullptr;
    // The run's /limit, shared by all of its links; null without one.
    RateLimit* rateLimit = nullptr;
};
