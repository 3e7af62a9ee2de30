// The version of the SSH library that sftp:// runs on, for --version.
#pragma once

#include <string>

// "libssh/0.10.6": the library loaded at run time, not the headers built against.
std::string SshLibraryVersion();
