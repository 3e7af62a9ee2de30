#include "transfer/transfer_stats.h"

#include <gtest/gtest.h>

namespace {

TEST(TransferStats, KeepsTheFirstFailureForTheRunAndTheLatestForTheFile) {
    TransferStats run;
    run.CountFailure(EXIT_SOURCE_FILE);
    TransferStats attempt;
    attempt.CountFailure(EXIT_UPLOAD);
    run.AddFailures(attempt);
    EXPECT_EQ(run.firstFailure, EXIT_SOURCE_FILE);
    EXPECT_EQ(run.lastFailure, EXIT_UPLOAD);
    EXPECT_EQ(run.errorCount, 2u);
    // A part without failures changes neither.
    run.AddFailures(TransferStats{});
    EXPECT_EQ(run.lastFailure, EXIT_UPLOAD);
    EXPECT_EQ(run.errorCount, 2u);
}

}  // namespace
