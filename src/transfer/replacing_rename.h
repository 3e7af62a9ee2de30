// A rename that replaces its target, on file servers whose rename refuses to (OpenSSH's plain
// SFTP rename, FTP servers on systems whose rename does not replace), without ever leaving the
// new file as the only copy unless the server leaves no other way.
#pragma once

#include <functional>
#include <string>

#include "net/destination.h"

// How a rename that replaces its target ended.
enum class RenameOutcome {
    Renamed,        // from now has the name to; an old copy under to is gone
    Refused,        // both stand as they were: from under its name, an old copy under to
    TemporaryKept,  // refused, and the old copy could not be put back under to: from is the one
                    // copy of the new file, so it must stay (the fault says where both are)
};

struct RenameEnd {
    RenameOutcome outcome = RenameOutcome::Renamed;
    net::Fault fault;  // why, for anything but Renamed
};

// The server's operations the rename is made of.
struct RenameSteps {
    std::function<net::Result<void>(const std::string& from, const std::string& to)> rename;
    std::function<bool(const std::string& path)> isFile;  // path names a file there now
    std::function<net::Result<void>(const std::string& path)> remove;
};

// The steps on a destination: its Rename, a Size that works, its Remove.
RenameSteps StepsOf(net::Destination& destination);

// Renames from to to. Where the server refuses and to names a file, the old copy is moved aside
// to a hidden name of its own (".NAME.TOKEN.old", transfer/part_name.h), from is renamed to to,
// and only then is the old copy removed (a copy the server will not remove stays aside). When
// the second rename is refused too, the old copy is moved back (Refused), or, where the server
// refuses that as well, both stay where they are (TemporaryKept, the fault saying where).
// Any other refusal stands as it came (Refused, with the server's first refusal).
RenameEnd ReplaceByRename(const RenameSteps& steps, const std::string& from,
                          const std::string& to);
