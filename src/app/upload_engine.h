// The upload engine: the files of a walk handed out in listing order to settings.parallelCount
// workers, each sending over a link of its own for the whole run. One worker sends one file
// after the other, with output exactly as it comes; several workers each hold back a file's
// output and write it whole when the file is done, show no per-block progress, and, when stdout
// is a terminal, keep one progress line for the whole run below the rest. With /limit all the
// workers share one cap on the bytes per second.
#pragma once

#include <functional>
#include <string>

#include "app/file_upload.h"
#include "transfer/server_link.h"
#include "transfer/transfer_stats.h"

// Opens the link of one more worker: its own session and connection. Reports its own failure
// and returns false; the worker then takes no file and the others go on.
using OpenLinkFn = std::function<bool(ServerLink& link)>;

// localPattern is an absolute path whose last element may hold '*' and '?'; its files (see
// app/file_walk.h) go to remoteBasePath, each name followed by remoteQuery. The first worker sends
// over first, on the calling thread; every other worker opens its link with openLink on a thread of
// its own. All outcomes go to the console and into stats, each file's when it is done, so
// stats.firstFailure is the first failure in time. With /stop no file starts once a failure is
// counted; files being sent finish.
void UploadMatchingFiles(ServerLink& first, const OpenLinkFn& openLink,
                         const std::string& localPattern, const std::string& remoteBasePath,
                         const std::string& remoteQuery, const FileSending& sending,
                         TransferStats& stats);
