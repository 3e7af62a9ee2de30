#include "posix/stop_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace {

TEST(StopSignal, RecordsTheFirstSignalAndLetsASecondOneThrough) {
    // Forked, so the caught flag and the signal dispositions stay this process's own.
    EXPECT_EXIT(
        {
            CatchStopSignals();
            if (StopSignal() != 0) std::_Exit(10);
            raise(SIGTERM);
            if (StopSignal() != SIGTERM || std::string(StopSignalName()) != "SIGTERM") {
                std::_Exit(11);
            }
            raise(SIGTERM);
            std::_Exit(12);
        },
        testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
