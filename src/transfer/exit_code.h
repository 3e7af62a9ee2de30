// The process exit status: the first failure of the run, 0 when everything went through.
#pragma once

enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_USAGE = 1,               // too few arguments, or inconsistent settings
    EXIT_INVALID_URL = 2,         // the URL cannot be split
    EXIT_UNSUPPORTED_SCHEME = 3,  // not ftp, http or https
    EXIT_INITIALIZATION = 4,      // the session cannot be opened, or a transfer cannot start
    EXIT_CONNECTION = 5,          // the connection cannot be made
    EXIT_DEFAULT_FOLDER = 6,      // the FTP server's login folder is unavailable
    EXIT_SOURCE_FILE = 7,         // a local file or pattern error
    EXIT_UPLOAD = 8,              // an upload failure
};
