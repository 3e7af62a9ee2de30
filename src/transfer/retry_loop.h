// The waiting loop of /retry: an action tried again after each passing fault, with the policy's
// back-off between the tries and one line about each retry.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "net/fault.h"
#include "transfer/retry_policy.h"

// How one attempt ended: done, failed (its cause classified by the policy), or failed for good
// whatever the cause (a local fault, a failed check).
enum class AttemptEnd { Done, Failed, FailedFinally };

struct AttemptResult {
    AttemptEnd end = AttemptEnd::Done;
    // What made a Failed attempt fail; none: nothing to mend, the failure is final.
    std::optional<net::Fault> cause;
};

// Calls attempt until it ends Done, its failure is final (ClassifyFault for family), or
// 1 + settings.retryCount attempts have been made. Before each retry it prints, at the normal
// display, "Retrying NAME (attempt K of N) in W s: REASON" (REASON: the first line of the
// cause's text), waits RetryDelay (a refusal's Retry-After first), and calls prepare with the
// fault's kind; a false prepare ends the loop, its own failure standing. True when an attempt
// ended Done.
bool RetryTransientFaults(const std::string& name, ReplyFamily family,
                          const std::function<AttemptResult()>& attempt,
                          const std::function<bool(FaultKind)>& prepare);
