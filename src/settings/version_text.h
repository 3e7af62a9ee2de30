// The program's version as the banner shows it.
#pragma once

#include <cstdint>
#include <string>

// "Version %d.%02d (build %d.%d)" of four 16-bit numbers, e.g. 2.3.14.1 gives
// "Version 2.03 (build 14.1)".
std::string FormatVersionText(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision);

// The version text of this build, from the version recorded by the build system.
std::string GetVersionText();
