// Local paths: '/'-separated byte strings, limited to the platform's path length.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

// Paths of this many bytes or more (the terminator counted, as PATH_MAX is) are never used.
inline constexpr std::size_t kPathLimit = PATH_MAX;

// True when the path fits the platform's limit; a path that does not is never used cut short.
bool FitsPathLimit(std::string_view path);

// True when the path does not start with '/'.
bool PathIsRelative(std::string_view path);

// Joins two parts with exactly one '/' between them; an empty part adds nothing.
std::string PathJoin(std::string_view folder, std::string_view name);

// The path without its last element and the '/' before it; "/" stays for the root, and a
// path without '/' gives the empty text.
std::string PathRemoveLastElement(std::string_view path);

// The last '/'-separated element of the path (the whole path when it has no '/').
std::string_view PathLastElement(std::string_view path);

// The absolute path with every link, "." and ".." resolved; empty when it cannot be resolved
// (a dangling link, a path beyond the limit).
std::string PathResolve(const std::string& path);

// True when path, resolved, is folder or lies below it ("/a/b" is inside "/a", "/ab" is not).
// Both are absolute and resolved.
bool PathIsInside(std::string_view path, std::string_view folder);

// True when stat() (following links) says the path is a folder.
bool PathIsDirectory(const std::string& path);

// The process's current folder; empty (with the last error set) when it cannot be read.
std::string CurrentDirectory();
