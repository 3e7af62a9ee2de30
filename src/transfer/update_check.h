// /update: whether the server already holds a current copy of a file, so that it is not sent.
#pragma once

#include <cstdint>
#include <string>

#include "net/destination.h"
#include "posix/local_file.h"

// True when the server told both the size and the modification time of its copy, the size is
// localSize and the time is no older than localModified, in whole seconds (the servers tell
// none finer). A copy the server tells less about is not current.
bool ServerCopyIsCurrent(const RemoteFileStat& remote, uint64_t localSize, int64_t localModified);

// Asks the destination about remoteName and compares its answer with the open file. False, so
// that the file is sent, whenever that cannot be told: the file's size cannot be read, or the
// connection failed (the store then meets the fault itself).
bool ServerHoldsCurrentCopy(net::Destination& destination, const std::string& remoteName,
                            const LocalFile& file);
