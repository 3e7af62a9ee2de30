// A rename that replaces its target, on file servers whose rename refuses to (OpenSSH's plain
// SFTP rename, FTP servers on systems whose rename does not replace), without ever leaving the
// new file as the only copy unless the server leaves no other way.
#pragma once

#include <functional>
#include <string>

#include "transfer/file_transfer.h"

// The server's operations the rename is made of; each fails with the last error set.
struct RenameSteps {
    std::function<bool(const std::string& from, const std::string& to)> rename;
    std::function<bool(const std::string& path)> isFile;  // path names a file there now
    std::function<bool(const std::string& path)> remove;
};

// Renames from to to. Where the server refuses and to names a file, the old copy is moved aside
// to a hidden name of its own (".NAME.TOKEN.old", transfer/part_name.h), from is renamed to to,
// and only then is the old copy removed (a copy the server will not remove stays aside). When
// the second rename is refused too, the old copy is moved back (Refused), or, where the server
// refuses that as well, both stay where they are (TemporaryKept, the last error saying where).
// Any other refusal stands as it came (Refused, the server's first refusal as the last error).
RenameOutcome ReplaceByRename(const RenameSteps& steps, const std::string& from,
                              const std::string& to);
