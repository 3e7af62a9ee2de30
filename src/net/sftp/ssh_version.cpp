#include "net/sftp/ssh_version.h"

#include <libssh/libssh.h>

std::string SshLibraryVersion() { return std::string("libssh/") + ssh_version(0); }
