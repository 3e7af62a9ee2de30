// The login a .netrc file gives for a host: "machine HOST login NAME password SECRET" entries,
// and a "default" entry for every other host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct NetrcLogin {
    std::string login;
    std::string password;
};

// The entry for host in the text of a .netrc: the first "machine" entry whose name equals host
// (ASCII case ignored), else the "default" entry, else nothing. Tokens are separated by blanks,
// tabs and line breaks; a token in double quotes may hold them, with \" and \\ inside. A '#' where
// a keyword belongs starts a comment to the end of the line. "account" values are skipped, and
// so is a "macdef" body up to its empty line (LF or CRLF line ends alike).
std::optional<NetrcLogin> FindNetrcLogin(std::string_view text, std::string_view host);

// The .netrc file to read: $NETRC when it is set and not empty, else ~/.netrc; empty when no home
// folder is known.
std::string NetrcPath();

// /netrc: sets login and password from the entry for host in the file of NetrcPath(), leaving
// them as they are when there is no file or no entry. Returns why the run must not go on: a file
// that others may read or change, or that belongs to another user, is refused unread, as is one
// that cannot be read. Empty when the run may go on.
std::string ApplyNetrcLogin(std::string_view host, std::string& login, std::string& password);
