// Typing a secret at a terminal without it showing: echo off for the life of the object.
#pragma once

#include <termios.h>

class TerminalEchoOff {
  public:
    // When descriptor is a terminal, turns its echo off (line breaks still show) until the
    // object ends, or until SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process first. Otherwise
    // changes nothing.
    explicit TerminalEchoOff(int descriptor);
    ~TerminalEchoOff();
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

    // True when echo was turned off.
    bool Active() const { return active_; }

  private:
    int descriptor_;
    bool active_ = false;
    termios saved_{};
};
