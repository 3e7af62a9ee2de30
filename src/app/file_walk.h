// The local file walk: a pattern's files (and with /subdir its subfolders' files), each sent by
// the run's transfer, then deleted (/move) or its archive flag cleared (/archive). A file that
// changed while it was sent is neither: it fails with status 8 and stays as it is. A file sent
// whose deletion fails counts as a failure with status 7.
#pragma once

#include <string>

#include "net/internet.h"
#include "transfer/file_transfer.h"
#include "transfer/transfer_stats.h"

// localPattern is an absolute path whose last element may hold '*' and '?'. Files go to
// remoteBasePath (+ "/" + their name when settings.appendFileName is set), then remoteQuery (a
// URL's "?..." or empty). With /subdir a link
// to a folder is followed only when its target lies inside the pattern's folder, and no folder
// is entered while it is already being walked. Every outcome goes to the console and into stats.
void UploadMatchingFiles(HINTERNET connection, const std::string& localPattern,
                         const std::string& remoteBasePath, const std::string& remoteQuery,
                         const FileTransfer& transfer, TransferStats& stats);
