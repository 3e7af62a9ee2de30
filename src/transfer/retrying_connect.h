// The run's connection, made again after passing faults (/retry): a server that is restarting
// or full ("421 Too many users") at the start of the run.
#pragma once

#include <string>

#include "net/destination.h"
#include "transfer/retry_policy.h"

// Connects destination until it works, the fault is final, or the retries are spent
// (RetryTransientFaults, naming server in its lines); the last attempt's outcome.
net::Result<void> ConnectWithRetries(const std::string& server, ReplyFamily family,
                                     net::Destination& destination);
