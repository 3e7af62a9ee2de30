// Files that hold secrets (a .netrc): read only when no one but their owner may read them, as
// ssh treats private keys.
#pragma once

#include <string>

enum class PrivateFileRead {
    Read,     // text holds the file
    Missing,  // there is no such file
    Foreign,  // another user owns it: not read
    Loose,    // it is the user's own, but group or others may read or write it: not read
    Failed,   // it cannot be opened or read; the last error says why
};

// What the open file's status says, whenever it could be opened.
struct PrivateFileFacts {
    unsigned mode = 0;   // the permission bits
    unsigned owner = 0;  // the owner's user id
};

// Reads the regular file at path into text after checking, on the open file, that it belongs to
// the effective user and that its mode grants nothing to group and others.
PrivateFileRead ReadPrivateFile(const std::string& path, std::string& text,
                                PrivateFileFacts& facts);
