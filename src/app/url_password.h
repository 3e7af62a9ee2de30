// Keeping the password of a destination URL ("ftp://user:password@host/") out of the process
// list, as the password argument is.
#pragma once

// Overwrites with NUL bytes, in place, the password of the URL's "user:password@" part: the
// bytes after the first ':' of the text between the scheme's "scheme:" with its one to three
// slashes (as the URL split reads them) and the last '@' before the path, query or fragment. A
// URL without a password is left as it is.
void BlankUrlPassword(char* url);
