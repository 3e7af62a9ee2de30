// One file's outcome record (console/outcome_report.h) for the span of a scope: begun with the
// file's names, ended with the bytes the file added to its statistics and the failure it
// counted there, if any.
#pragma once

#include <cstdint>
#include <string>

#include "console/outcome_report.h"
#include "transfer/transfer_stats.h"

class FileOutcome {
  public:
    FileOutcome(const std::string& localName, const std::string& remoteName,
                const TransferStats& stats)
        : stats_(stats), bytes_(stats.totalBytes), errors_(stats.errorCount) {
        BeginFileReport(localName, remoteName);
    }
    ~FileOutcome() {
        EndFileReport(stats_.totalBytes - bytes_,
                      stats_.errorCount != errors_ ? stats_.lastFailure : 0);
    }
    FileOutcome(const FileOutcome&) = delete;
    FileOutcome& operator=(const FileOutcome&) = delete;

  private:
    const TransferStats& stats_;
    uint64_t bytes_;
    uint64_t errors_;
};
