// The run's connection, made again after passing faults (/retry): a server that is restarting
// or full ("421 Too many users") at the start of the run.
#pragma once

#include <functional>
#include <string>

#include "net/internet.h"
#include "transfer/retry_policy.h"

// Calls connect until it returns a connection, its failure is final, or the retries are spent
// (RetryTransientFaults, naming server in its lines). Null, with the last failure as the last
// error, when no connection was made.
HINTERNET ConnectWithRetries(const std::string& server, ReplyFamily family,
                             const std::function<HINTERNET()>& connect);
