#include "transfer/retry_loop.h"

#include <thread>

#include "posix/last_error.h"
#include "posix/stop_signal.h"
#include "settings/settings.h"

namespace {

// The first line of the last error's explanation.
std::string FailureReason() {
    std::string text = LastErrorText();
    text.erase(std::min(text.find_first_of("\r\n"), text.size()));
    return text;
}

}  // namespace

bool RetryTransientFaults(const std::string& name, ReplyFamily family,
                          const std::function<AttemptEnd()>& attempt,
                          const std::function<bool(FaultKind)>& prepare) {
    const int attempts = 1 + settings.retryCount;
    for (int made = 1;; ++made) {
        const AttemptEnd end = attempt();
        if (end == AttemptEnd::Done) return true;
        // A stop signal (SIGINT, SIGTERM) ends the retries too.
        if (end == AttemptEnd::FailedFinally || made >= attempts || StopSignal() != 0) {
            return false;
        }
        const Failure failure = LastFailure();
        const FaultKind kind = ClassifyFailure(family, failure);
        if (kind == FaultKind::Final) return false;

        const auto wait = RetryDelay(made, DrawJitter(), failure.numbers.retryAfterSeconds);
        settings.PrintNormal("Retrying %s (attempt %d of %d) in %.1f s: %s\n", name.c_str(),
                             made + 1, attempts, static_cast<double>(wait.count()) / 1000.0,
                             FailureReason().c_str());
        std::this_thread::sleep_for(wait);
        if (!prepare(kind)) return false;
    }
}
