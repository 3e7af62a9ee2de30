// One local file delivered with the run's transfer, tried again after passing faults (/retry).
#pragma once

#include <string>

#include "posix/local_file.h"
#include "transfer/file_transfer.h"
#include "transfer/transfer_stats.h"

// Sends file to remoteName over link with transfer.upload, as often as RetryTransientFaults allows:
// after a fault of the connection the transfer forgets what the old connection knew, and the
// file is sent again from its start. Every attempt's bytes count in stats.totalBytes; only the
// last attempt's failure is counted, so the run's status and summary are those of the final
// outcomes. Returns true when the file went through.
bool UploadWithRetries(ServerLink& link, const FileTransfer& transfer, LocalFile& file,
                       const std::string& displayName, const std::string& remoteName,
                       TransferStats& stats);
