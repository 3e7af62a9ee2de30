#include "transfer/retrying_connect.h"

#include "transfer/retry_loop.h"

net::Result<void> ConnectWithRetries(const std::string& server, ReplyFamily family,
                                     net::Destination& destination) {
    net::Result<void> connected;
    RetryTransientFaults(
        server, family,
        [&] {
            connected = destination.Connect();
            if (connected.Ok()) return AttemptResult{AttemptEnd::Done, std::nullopt};
            return AttemptResult{AttemptEnd::Failed, connected.Fault()};
        },
        [](FaultKind) { return true; });
    return connected;
}
