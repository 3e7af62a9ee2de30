#include "transfer/retry_loop.h"

#include <thread>

#include "posix/stop_signal.h"
#include "settings/settings.h"

namespace {

// The first line of a fault's text.
std::string FailureReason(const net::Fault& fault) {
    std::string text = fault.text;
    text.erase(std::min(text.find_first_of("\r\n"), text.size()));
    return text;
}

}  // namespace

bool RetryTransientFaults(const std::string& name, ReplyFamily family,
                          const std::function<AttemptResult()>& attempt,
                          const std::function<bool(FaultKind)>& prepare) {
    const int attempts = 1 + settings.retryCount;
    for (int made = 1;; ++made) {
        const AttemptResult result = attempt();
        if (result.end == AttemptEnd::Done) return true;
        // A stop signal (SIGINT, SIGTERM) ends the retries too.
        if (result.end == AttemptEnd::FailedFinally || !result.cause || made >= attempts ||
            StopSignal() != 0) {
            return false;
        }
        const net::Fault& cause = *result.cause;
        const FaultKind kind = ClassifyFault(family, cause);
        if (kind == FaultKind::Final) return false;

        const auto wait = RetryDelay(made, DrawJitter(), cause.reply.retryAfterSeconds);
        settings.PrintNormal("Retrying %s (attempt %d of %d) in %.1f s: %s\n", name.c_str(),
                             made + 1, attempts, static_cast<double>(wait.count()) / 1000.0,
                             FailureReason(cause).c_str());
        std::this_thread::sleep_for(wait);
        if (!prepare(kind)) return false;
    }
}
