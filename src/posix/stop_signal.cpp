#include "posix/stop_signal.h"

#include <signal.h>
#include <sys/socket.h>

#include <atomic>

namespace {

volatile sig_atomic_t caught = 0;

// The sockets held by StopCutsSocket, each as its descriptor + 1 (0: a free slot), one slot per
// thread that may be in a blocking call at once (32 workers at most).
constexpr int kSlots = 64;
std::atomic<int> heldSockets[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

void Record(int number) {
    caught = number;
    // shutdown() may be called from a signal handler; it wakes whoever waits on the socket.
    for (auto& held : heldSockets) {
        const int socket = held.load() - 1;
        if (socket >= 0) shutdown(socket, SHUT_RDWR);
    }
}

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = &Record;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait returns at once and the caller sees the flag. SA_RESETHAND:
    // a second signal finds the default action again.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return caught; }

const char* StopSignalName() { return caught == SIGTERM ? "SIGTERM" : "SIGINT"; }

StopCutsSocket::StopCutsSocket(int socket) {
    if (socket < 0) return;
    for (int i = 0; i < kSlots; ++i) {
        int free = 0;
        if (heldSockets[i].compare_exchange_strong(free, socket + 1)) {
            slot_ = i;
            break;
        }
    }
    // A signal that came just before the socket was held found nothing to shut down.
    if (slot_ >= 0 && caught != 0) shutdown(socket, SHUT_RDWR);
}

StopCutsSocket::~StopCutsSocket() {
    if (slot_ >= 0) heldSockets[slot_].store(0);
}
