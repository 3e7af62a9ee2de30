// The thread's last error: one code, set by the call that failed, read by the reporter.
//
// Codes below 12000 are errno values of the file system; codes from 12000 on are the
// Internet session layer's (net/internet.h). A failure may leave a detail text with its
// code (libcurl's explanation, say); the reporter prints that in place of the generic text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Records a failure: its code and, optionally, the text that explains it best.
void SetLastError(uint32_t code, std::string_view detail = {});

// The code of the most recent failure on this thread (0 when none).
uint32_t GetLastError();

// The explanation of the last error, ending in a line break: the detail text when the failure
// left one, otherwise strerror() for errno codes or the layer's own text for Internet codes.
std::string LastErrorText();

// Records the current errno as the last error.
void SetLastErrorFromErrno();
