// SIGINT and SIGTERM as a request to end the run cleanly: the transfer under way is abandoned
// within a second, nothing is deleted, and the run stops with a non-zero status.
#pragma once

// Catches SIGINT and SIGTERM from now on. The first one is only recorded; a second one of the
// same kind ends the process at once, as if it had never been caught.
void CatchStopSignals();

// The stop signal caught (SIGINT or SIGTERM), 0 while none has come.
int StopSignal();

// "SIGINT" or "SIGTERM" for the caught signal.
const char* StopSignalName();

// Holds a socket, for the scope of one blocking call of a library that does not return when a
// signal comes (libssh's writes and reads), so that a stop signal shuts the socket down and the
// call fails at once instead of waiting for the peer.
class StopCutsSocket {
  public:
    explicit StopCutsSocket(int socket);
    ~StopCutsSocket();
    StopCutsSocket(const StopCutsSocket&) = delete;
    StopCutsSocket& operator=(const StopCutsSocket&) = delete;

  private:
    int slot_ = -1;  // -1: every slot was taken, so this socket is not held
};
