// A step of the transfer that failed, as the console reports it and the statistics count it.
// The exit status belongs to the step (a refused connection is 5 at the start, 8 inside a
// store); the network fault behind it, where there is one, is kept whole for the retry policy.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "net/fault.h"
#include "transfer/exit_code.h"
#include "transfer/transfer_stats.h"

struct Failure {
    ExitCode status = EXIT_UPLOAD;
    std::string message;      // "Upload failure", "FTP initialization failed", ...
    std::string explanation;  // what follows "MESSAGE: " on stderr, its blank line included
    std::optional<net::Fault> cause;  // none for a local fault
};

// A failure caused by the network fault cause, and explained by it.
inline Failure NetworkFailure(ExitCode status, std::string message, net::Fault cause) {
    std::string explanation = net::Explanation(cause);
    return {status, std::move(message), std::move(explanation), std::move(cause)};
}

// A local failure (a file that cannot be read, say), explained by the thread's last error.
Failure LocalFailure(ExitCode status, std::string message);

// Prints the failure (CSettings::ReportFailure) and counts its status in stats.
void ReportFailure(const Failure& failure, TransferStats& stats);
