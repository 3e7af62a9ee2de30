// /keeptime where a server cannot keep a file's modification time: the store's outcome stands,
// and the run says so on stderr, once for each reason, whichever worker meets it first.
#pragma once

enum class TimeNotKept {
    NoMfmt,   // an FTP server whose FEAT does not list MFMT
    Refused,  // a server that refused to set the time (MFMT, or an SFTP FSETSTAT)
    Http,     // HTTP and WebDAV have no standard way to set it
};

// Prints the reason's line to stderr at DISPLAY_NORMAL, the first time it comes in the run.
void NoteTimeNotKept(TimeNotKept reason);
