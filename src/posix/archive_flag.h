// The archive flag of a local file: set when the file changed since sendrix last cleared it.
//
// Linux has no such flag, so sendrix keeps its own in the extended attribute
// "user.sendrix.archived", which holds the modification time (nanoseconds) and size the file had
// when the flag was cleared.
#pragma once

#include <string>

// Reads the flag into set. False, with set true and the last error set, when the file's state
// or its attribute cannot be read: a file system without extended attributes fails this way,
// so its files are always sent.
bool ReadArchiveFlag(const std::string& path, bool& set);

// Clears the flag by recording the file's current modification time and size. False on failure.
bool ClearArchiveFlag(const std::string& path);
