// How the run driver turns the URL path into the remote base path and the append decision.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The FTP login folder joined with the URL path, exactly one '/' at the seam when the path is
// not empty: "/home/u" + "/in/" gives "/home/u/in/", "/" + "/in/x.txt" gives "/in/x.txt",
// "/home/u" + "" gives "/home/u/".
std::string JoinFtpFolder(std::string_view folder, std::string_view urlPath);

// True when the last '/'-separated element of the URL path (without its query) holds no '.', so
// each local file's name is appended: "/in/" and "/v1.0/in/" append, "/in/up.php" does not.
bool UrlPathWantsFileName(std::string_view urlPath);

// The rest of an SFTP URL path that starts at the login folder: "/~/in/" gives "/in/", "/~"
// gives "". nullopt for a path that is absolute as it stands ("/in/", "/~user/in/").
std::optional<std::string_view> PathBelowLoginFolder(std::string_view urlPath);

// The scheme, host and port of a URL, as outcome records name them: "ftp://example.com:21",
// "http://[::1]:8080". The scheme is the URL's own, in lower case; login and password are left
// out.
std::string UrlOrigin(std::string_view url, std::string_view host, uint16_t port);
