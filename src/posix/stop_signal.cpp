#include "posix/stop_signal.h"

#include <signal.h>

namespace {

volatile sig_atomic_t caught = 0;

void Record(int number) { caught = number; }

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = &Record;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait returns at once and the caller sees the flag. SA_RESETHAND:
    // a second signal finds the default action again.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return caught; }

const char* StopSignalName() { return caught == SIGTERM ? "SIGTERM" : "SIGINT"; }
