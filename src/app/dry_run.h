// /dryrun: the files a run would send, each with the URL it would go to and its size, listed by
// the same walk and the same rules as a run, with nothing contacted, sent, deleted or marked.
#pragma once

#include <string>

#include "transfer/transfer_stats.h"

// Lists the files of localPattern (see app/file_walk.h) as outcome records. Each is opened to
// check that a run could read it; one that cannot is a failure with status 7, as in a run.
// stats counts the listed files as attempted and their sizes as the bytes.
void ListMatchingFiles(const std::string& localPattern, const std::string& remoteBasePath,
                       const std::string& remoteQuery, bool escapeNames, TransferStats& stats);
