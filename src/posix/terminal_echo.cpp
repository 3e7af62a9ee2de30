#include "posix/terminal_echo.h"

#include <unistd.h>

#include <csignal>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a signal handler restores: one terminal at a time.
int restoreDescriptor = -1;
termios restoreSettings{};

// Gives the terminal its echo back, then ends the process as the signal would have.
void RestoreAndEnd(int signal) {
    tcsetattr(restoreDescriptor, TCSAFLUSH, &restoreSettings);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

TerminalEchoOff::TerminalEchoOff(int descriptor) : descriptor_(descriptor) {
    if (isatty(descriptor) == 0 || tcgetattr(descriptor, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    restoreDescriptor = descriptor;
    restoreSettings = saved_;
    for (int signal : kEndingSignals) std::signal(signal, RestoreAndEnd);
    active_ = tcsetattr(descriptor, TCSAFLUSH, &quiet) == 0;
}

TerminalEchoOff::~TerminalEchoOff() {
    if (restoreDescriptor != descriptor_) return;
    if (active_) tcsetattr(descriptor_, TCSAFLUSH, &saved_);
    for (int signal : kEndingSignals) std::signal(signal, SIG_DFL);
    restoreDescriptor = -1;
}
