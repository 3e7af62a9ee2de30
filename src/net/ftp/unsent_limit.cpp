#include "net/ftp/unsent_limit.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

void LimitUnsentBytes(curl_socket_t socket) {
    const int limit = kUnsentLimitBytes;
    // Only a tuning: a socket without the option (not TCP, an old kernel) sends as before.
    (void)setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit);
}
