// Files that hold secrets (a .netrc): read only when no one but their owner may read them, as
// ssh treats private keys.
#pragma once

#include <string>

enum class PrivateFileRead {
    Read,     // text holds the file
    Missing,  // there is no such file
    Loose,    // group or others may read or write it, or another user owns it: not read
    Failed,   // it cannot be opened or read; the last error says why
};

// Reads the regular file at path into text after checking, on the open file, that it belongs to
// the effective user and that its mode grants nothing to group and others. mode receives the
// file's permission bits whenever it could be opened.
PrivateFileRead ReadPrivateFile(const std::string& path, std::string& text, unsigned& mode);
