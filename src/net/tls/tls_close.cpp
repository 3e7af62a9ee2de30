#include "net/tls/tls_close.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

thread_local curl_socket_t orderlySocket = CURL_SOCKET_BAD;

// Reads and drops what socket holds now; false once the peer has closed it or it failed.
bool DropPending(curl_socket_t socket) {
    char sink[4096];
    for (;;) {
        const ssize_t got = recv(socket, sink, sizeof sink, MSG_DONTWAIT);
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && errno == EAGAIN;
    }
}

}  // namespace

bool AwaitReadable(curl_socket_t socket, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{socket, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

OrderlyClose::OrderlyClose(curl_socket_t socket) { orderlySocket = socket; }

OrderlyClose::~OrderlyClose() { orderlySocket = CURL_SOCKET_BAD; }

int CloseDrained(void* /*clientp*/, curl_socket_t socket) {
    if (socket == orderlySocket && shutdown(socket, SHUT_WR) == 0) {
        const Clock::time_point deadline = Clock::now() + kDrainWait;
        while (DropPending(socket) &&
               AwaitReadable(socket, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         deadline - Clock::now()))) {
        }
    } else {
        DropPending(socket);
    }
    return close(socket);
}
