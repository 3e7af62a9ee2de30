// A connected pair of loopback TCP sockets for the unit tests of socket behaviour. Test code
// only.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// A connected pair of loopback TCP sockets: ours (the client's) and the server's.
struct TcpPair {
    int ours = -1;
    int server = -1;

    TcpPair() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback listener: errno " << errno;
        }
        ours = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(ours, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "no loopback connection: errno " << errno;
        }
        server = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~TcpPair() {
        if (server >= 0) close(server);
    }

    // What the server's next read sees: 0 for an orderly end, -ECONNRESET for a reset.
    long ServerRead() const {
        char byte;
        const ssize_t got = recv(server, &byte, 1, 0);
        return got < 0 ? -errno : got;
    }
};
