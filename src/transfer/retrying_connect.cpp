#include "transfer/retrying_connect.h"

#include "transfer/retry_loop.h"

HINTERNET ConnectWithRetries(const std::string& server, ReplyFamily family,
                             const std::function<HINTERNET()>& connect) {
    HINTERNET connection = nullptr;
    RetryTransientFaults(
        server, family,
        [&] {
            connection = connect();
            return connection != nullptr ? AttemptEnd::Done : AttemptEnd::Failed;
        },
        [](FaultKind) { return true; });
    return connection;
}
