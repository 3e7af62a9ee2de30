// The body loop every transfer shares: a local file read in large blocks, each handed whole to
// the remote side and followed by its progress lines.
#pragma once

#include <cstdint>
#include <string>

#include "net/internet.h"
#include "posix/local_file.h"
#include "transfer/rate_limit.h"

// Reads file from where it stands to its end in blocks of up to 1 MiB, writing each block to
// handle (an HTTP request or an FTP store) with one InternetWriteFile, then printing at
// DISPLAY_PROGRESS the lines "\r<name>: <sent> of <size> (<n>%)..." for every 4096 bytes of it
// with one print, unless the thread's output is held (console/console_output.h) and would show
// them all at once at the end. sent grows by the bytes written. False after a failed read
// ("\nSource file failure") or write ("\nUpload failure"), which it reports at once; the bytes a
// failed write still took count, and are shown, in whole 4096-byte steps. Standard output is
// flushed before it returns. With a limit (/limit; null: none) each block waits for its turn
// on the run's schedule before it is written, and blocks are no larger than the limit's.
bool SendFileBlocks(HINTERNET handle, LocalFile& file, const std::string& displayName,
                    uint64_t size, RateLimit* limit, uint64_t& sent);
