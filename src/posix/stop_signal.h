// SIGINT and SIGTERM as a request to end the run cleanly: the transfer under way is abandoned
// within a second, nothing is deleted, and the run stops with a non-zero status.
#pragma once

// Catches SIGINT and SIGTERM from now on. The first one is only recorded; a second one of the
// same kind ends the process at once, as if it had never been caught.
void CatchStopSignals();

// The stop signal caught (SIGINT or SIGTERM), 0 while none has come.
int StopSignal();

// "SIGINT" or "SIGTERM" for the caught signal.
const char* StopSignalName();
