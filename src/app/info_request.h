// --help and --version: what the program says about itself on request, on stdout with
// status 0, before anything else of a run.
#pragma once

#include <optional>

// When the command line asks for help or the version, prints it and gives the status 0;
// otherwise prints nothing and gives nothing. Help is asked by the help switch ("--help",
// "-h", "/help") as the only argument or anywhere among the switches; the version likewise by
// "--version". In a run's local path and URL places only the '-' forms count, as a path may
// start with '/'. Help wins when both are asked.
std::optional<int> AnswerInfoRequest(int argc, char** argv);
