#include "settings/exclude_rules.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Where the bracket expression opened at glob[open] ends (the index of its ']'), or npos. A ']'
// right after the '[' (or after its '!' or '^') is a member, as are the "[:alpha:]", "[=a=]"
// and "[.a.]" forms inside it; '\' takes the byte after it literally.
std::size_t BracketEnd(std::string_view glob, std::size_t open) {
    std::size_t i = open + 1;
    if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) ++i;
    if (i < glob.size() && glob[i] == ']') ++i;
    while (i < glob.size()) {
        const char c = glob[i];
        if (c == ']') return i;
        if (c == '\\') {
            i += 2;
        } else if (c == '[' && i + 1 < glob.size() &&
                   (glob[i + 1] == ':' || glob[i + 1] == '=' || glob[i + 1] == '.')) {
            const char closing[] = {glob[i + 1], ']', '\0'};
            const std::size_t end = glob.find(closing, i + 2);
            if (end == std::string_view::npos) return std::string_view::npos;
            i = end + 2;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// Why glob is no well-formed shell glob, or empty when it is one.
std::string Malformation(std::string_view glob) {
    if (glob.empty()) return "it is empty";
    for (std::size_t i = 0; i < glob.size(); ++i) {
        if (glob[i] == '\\') {
            if (i + 1 == glob.size()) return "it ends in a lone '\\'";
            ++i;
        } else if (glob[i] == '[') {
            i = BracketEnd(glob, i);
            if (i == std::string_view::npos) return "its '[' has no closing ']'";
        }
    }
    return {};
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string ExcludeRules::AddRule(std::string_view pattern) {
    Rule rule;
    rule.foldersOnly = pattern.ends_with('/');
    std::string_view glob = pattern;
    while (glob.ends_with('/')) glob.remove_suffix(1);
    rule.matchesPath = glob.find('/') != std::string_view::npos;
    while (glob.starts_with('/')) glob.remove_prefix(1);
    std::string why = Malformation(glob);
    if (why.empty()) {
        rule.glob.assign(glob);
        rules_.push_back(std::move(rule));
    }
    return why;
}

std::string ExcludeRules::Add(std::string_view pattern) {
    const std::string why = AddRule(pattern);
    if (why.empty()) return why;
    return "/exclude pattern \"" + std::string(pattern) + "\" is malformed: " + why;
}

std::string ExcludeRules::AddFile(const std::string& path) {
    const auto unreadable = [&path] {
        return "/exclude-from cannot read \"" + path + "\": " + std::strerror(errno);
    };
    // Not blocking on a FIFO's open, and only a regular file is read: a device such as
    // /dev/zero would never end its first line.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return unreadable();
    const std::unique_ptr<std::FILE, CloseFile> file(fdopen(descriptor, "r"));
    if (!file) {
        close(descriptor);
        return unreadable();
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) return unreadable();
    if (!S_ISREG(status.st_mode)) {
        return "/exclude-from cannot read \"" + path + "\": it is not a regular file";
    }
    std::unique_ptr<char, decltype(&std::free)> buffer(nullptr, &std::free);
    std::size_t capacity = 0;
    for (unsigned number = 1;; ++number) {
        char* line = buffer.release();
        const ssize_t length = getline(&line, &capacity, file.get());
        buffer.reset(line);
        if (length < 0) break;
        std::string_view text(line, static_cast<std::size_t>(length));
        if (text.ends_with('\n')) text.remove_suffix(1);
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (text.empty() || text.starts_with('#')) continue;
        // The line is not repeated: a file's bytes may hold what a terminal would obey.
        if (const std::string why = AddRule(text); !why.empty()) {
            return "/exclude-from file \"" + path + "\", line " + std::to_string(number) +
                   ": the pattern is malformed: " + why;
        }
    }
    if (std::ferror(file.get()) != 0) return unreadable();
    return {};
}

bool ExcludeRules::Excludes(std::string_view relativePath, bool isFolder) const {
    const std::string path(relativePath);
    const std::size_t slash = path.rfind('/');
    const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    for (const Rule& rule : rules_) {
        if (rule.foldersOnly && !isFolder) continue;
        const int matched = rule.matchesPath
                                ? fnmatch(rule.glob.c_str(), path.c_str(), FNM_PATHNAME)
                                : fnmatch(rule.glob.c_str(), name, 0);
        if (matched == 0) return true;
    }
    return false;
}
