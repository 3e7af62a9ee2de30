// One worker's way to the server: its own destination (connection) for the whole run, which
// remembers what it learnt of the server between files. Each link is used by one thread at a
// time.
#pragma once

#include <memory>

#include "net/destination.h"
#include "transfer/rate_limit.h"

struct ServerLink {
    std::unique_ptr<net::Destination> destination;

    // The run's /limit, shared by all of its links; null without one.
    RateLimit* rateLimit = nullptr;

    // Shares the run's record of the folders its links are making (null: none).
    void ShareFolders(net::FolderClaims* folders) {
        if (destination != nullptr) destination->ShareFolders(folders);
    }
};
