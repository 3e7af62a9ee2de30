// The patterns of /exclude and /exclude-from: which files and folders of the source folder the
// walk leaves out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class ExcludeRules {
  public:
    // Adds one shell glob ('*', '?', "[...]", '\' before a byte taken literally). Without a '/'
    // it is matched against the entry's own name, so it leaves out a file or folder of that name
    // at any depth; with one it is matched against the entry's path below the source folder, its
    // '*', '?' and "[...]" never matching a '/'. A leading '/' only marks such a path pattern; a
    // trailing '/' makes the pattern match folders only. Returns why the pattern is malformed
    // (empty, a '[' without its closing ']', a lone '\' at its end), or empty when it was added.
    std::string Add(std::string_view pattern);

    // Adds the patterns of a file, one a line; blank lines and lines that begin with '#' are
    // skipped, and a CR before a line break is dropped. Returns why it was refused: a file that
    // cannot be read or is no regular file, or its first malformed pattern with its line number.
    // Empty when all were added.
    std::string AddFile(const std::string& path);

    bool Empty() const { return rules_.empty(); }

    // True when an entry of the walk is left out. relativePath is its path below the source
    // folder ("a.txt", "sub/a.txt"), with no '/' at either end. A walk asks for each entry as it
    // meets it and does not enter a folder that is left out, so the folders above an entry are
    // not asked about again.
    bool Excludes(std::string_view relativePath, bool isFolder) const;

  private:
    // Adds the pattern; returns why it is malformed, or empty.
    std::string AddRule(std::string_view pattern);

    struct Rule {
        std::string glob;
        bool matchesPath;  // against the relative path, not the last name
        bool foldersOnly;
    };
    std::vector<Rule> rules_;
};
