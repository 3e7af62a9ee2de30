// The one progress line of a run with several files in flight.
#pragma once

#include <cstdint>
#include <string>

// "<done> of <all> files, <bytes>, <rate>/s": files finished so far out of all the run lists,
// the bytes they took and the bytes per second since the run began (0 for no time at all).
std::string RunProgressText(uint64_t filesDone, uint64_t filesAll, uint64_t bytes, double seconds);
