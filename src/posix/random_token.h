// Names that no other run, no other call and no file someone chose will have: random digits
// from the system's random source.
#pragma once

#include <string>

// 12 lower-case hex digits (48 bits) from the system's random source, drawn afresh at every
// call.
std::string RandomToken();
