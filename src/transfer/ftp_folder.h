// Making sure the folder of an FTP store (or the collection of a WebDAV PUT) exists, remembering
// the last folder walked on each connection so that the files of one folder cost folder requests
// for the first of them only.
#pragma once

#include <string>
#include <string_view>

#include "transfer/server_link.h"

// Makes sure every folder of remoteName's folder (everything before its last '/') exists on the
// server: each folder from the root down is entered, or created when the server refuses to enter
// it, starting below the folders that remoteName shares with the last folder walked on the link.
// A folder that another of the run's links is making or has made (link.folders) is not made
// again. True when all exist (found or created), false when one could be neither entered nor
// created (the last error tells why). Reports nothing. Remembers the folder walked in the link.
bool EnsureFtpFolder(ServerLink& link, const std::string& remoteName);

// How one folder of a walk is made sure of. enter (null: there is no entering) is asked first;
// create runs when enter is null or the server refused to enter. Both fail with the last error.
struct FolderSteps {
    bool (*enter)(ServerLink& link, const std::string& folder);
    bool (*create)(ServerLink& link, const std::string& folder);
};

// EnsureFtpFolder's walk with other steps: for WebDAV collections, made with MKCOL alone.
bool EnsureRemoteFolder(ServerLink& link, const std::string& remoteName, const FolderSteps& steps);

// Forgets the last folder walked on the link, so the next EnsureFtpFolder walks from the root:
// for a new connection, which must not rely on what an old one found.
void ForgetFtpFolders(ServerLink& link);

// Where a walk to folder starts, given validated, the last folder walked: validated itself when
// folder is validated or lies below it; otherwise validated cut back to the deepest folder it
// shares with folder (the empty root when none). Paths have a '/' before each element and none
// at the end.
std::string_view KeptValidatedFolder(std::string_view validated, std::string_view folder);
