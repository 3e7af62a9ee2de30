// The body loop both transfers share: a local file read in 4096-byte blocks, each written to
// the remote side and followed by a progress line.
#pragma once

#include <cstdint>
#include <string>

#include "net/internet.h"
#include "posix/local_file.h"

// Reads file from where it stands to its end, writing every block to handle (an HTTP request
// or an FTP store) with InternetWriteFile and printing "\r<name>: <sent> of <size> (<n>%)..."
// at DISPLAY_PROGRESS after each. sent grows by the bytes each write took. False after a failed
// read ("\nSource file failure") or write ("\nUpload failure"), which it reports at once.
bool SendFileBlocks(HINTERNET handle, LocalFile& file, const std::string& displayName,
                    uint64_t size, uint64_t& sent);
