#include "transfer/failure.h"

#include "posix/last_error.h"
#include "settings/settings.h"

Failure LocalFailure(ExitCode status, std::string message) {
    return {status, std::move(message), LastErrorText() + "\n", std::nullopt};
}

void ReportFailure(const Failure& failure, TransferStats& stats) {
    settings.ReportFailure(failure.message, failure.explanation);
    stats.CountFailure(failure.status);
}
