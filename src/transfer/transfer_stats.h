// The run's statistics, shared by the walk and the transfers.
#pragma once

#include <cstdint>

#include "transfer/exit_code.h"

struct TransferStats {
    int firstFailure = 0;         // exit code of the first counted failure; 0 until then
    uint64_t totalBytes = 0;      // bytes sent, failed files included
    uint64_t filesAttempted = 0;  // files opened and handed to a transfer
    uint64_t errorCount = 0;      // counted failures
    uint64_t filesSkipped = 0;    // files not sent, as the server holds them already (/update)
    int lastFailure = 0;          // exit code of the latest counted failure

    // Counts one failure; the first one decides the run's exit status.
    void CountFailure(ExitCode code) {
        ++errorCount;
        if (firstFailure == 0) firstFailure = code;
        lastFailure = code;
    }

    // Counts the failures of other (one part of the run) as this run's own; bytes are not added.
    void AddFailures(const TransferStats& other) {
        errorCount += other.errorCount;
        if (firstFailure == 0) firstFailure = other.firstFailure;
        if (other.errorCount != 0) lastFailure = other.lastFailure;
    }
};
