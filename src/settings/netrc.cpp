#include "settings/netrc.h"

#include <cstdio>
#include <cstdlib>

#include "codec/ascii_case.h"
#include "posix/last_error.h"
#include "posix/local_user.h"
#include "posix/path.h"
#include "posix/private_file.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the text's tokens one after the other.
class Tokens {
  public:
    explicit Tokens(std::string_view text) : text_(text) {}

    std::optional<std::string> Next() {
        while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
        if (at_ >= text_.size()) return std::nullopt;
        std::string token;
        if (text_[at_] == '"') {
            for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
                if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
                token += text_[at_];
            }
            ++at_;  // the closing quote
            return token;
        }
        while (at_ < text_.size() && !IsBlank(text_[at_])) token += text_[at_++];
        return token;
    }

    // The next token where a keyword belongs. A '#' there starts a comment to the end of its
    // line, so a commented-out entry ("# machine old login x") is no entry.
    std::optional<std::string> NextKeyword() {
        for (;;) {
            while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
            if (at_ >= text_.size() || text_[at_] != '#') return Next();
            SkipLine();
        }
    }

    // Skips a macro definition: the rest of its "macdef" line, then every line up to and with
    // the next empty one. A line holding only the CR of a CRLF file is empty too.
    void SkipMacro() {
        SkipLine();
        while (at_ < text_.size()) {
            const std::size_t start = at_;
            SkipLine();
            const std::string_view line = text_.substr(start, at_ - start);
            if (line == "\n" || line == "\r\n" || line == "\r") return;
        }
    }

  private:
    // Moves past the next line break (to the end of the text when there is none).
    void SkipLine() {
        const std::size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<NetrcLogin> FindNetrcLogin(std::string_view text, std::string_view host) {
    Tokens tokens(text);
    std::optional<NetrcLogin> fallback;
    std::optional<NetrcLogin> entry;  // the entry being read, when it is for host or default
    bool forHost = false;
    const auto finish = [&]() -> bool {
        if (entry && forHost) return true;
        if (entry && !fallback) fallback = entry;
        entry.reset();
        return false;
    };
    while (const auto token = tokens.NextKeyword()) {
        if (*token == "machine" || *token == "default") {
            if (finish()) return entry;
            if (*token == "default") {
                entry.emplace();
                forHost = false;
            } else {
                const auto name = tokens.Next();
                forHost = name && EqualsIgnoringAsciiCase(*name, host);
                if (forHost) entry.emplace();
            }
        } else if (*token == "login" || *token == "password" || *token == "account") {
            const auto value = tokens.Next();
            if (!entry || !value) continue;
            if (*token == "login") entry->login = *value;
            if (*token == "password") entry->password = *value;
        } else if (*token == "macdef") {
            tokens.Next();  // the macro's name
            tokens.SkipMacro();
        }
    }
    if (finish()) return entry;
    return fallback;
}

std::string NetrcPath() {
    if (const char* path = std::getenv("NETRC"); path != nullptr && *path != '\0') return path;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : PathJoin(home, ".netrc");
}

std::string ApplyNetrcLogin(std::string_view host, std::string& login, std::string& password) {
    const std::string path = NetrcPath();
    if (path.empty()) return {};
    std::string text;
    PrivateFileFacts facts;
    switch (ReadPrivateFile(path, text, facts)) {
        case PrivateFileRead::Missing:
            return {};
        case PrivateFileRead::Foreign: {
            // No mode makes another user's file the run's own: only a file of its own does.
            const std::string name = UserNameOf(facts.owner);
            return "/netrc refuses " + path + ": it holds passwords, so it must belong to you, " +
                   "and it belongs to " + (name.empty() ? "" : "user " + name + " ") + "(uid " +
                   std::to_string(facts.owner) + "): use a .netrc of your own with mode 600 " +
                   "(NETRC may name it), or run as its owner";
        }
        case PrivateFileRead::Loose: {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", facts.mode);
            return "/netrc refuses " + path + ": it holds passwords, so it must belong to you " +
                   "and no one else may read it (its mode is " + octal + "; chmod 600 " + path +
                   ")";
        }
        case PrivateFileRead::Failed: {
            std::string reason = LastErrorText();
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
                reason.pop_back();
            }
            return "/netrc cannot read " + path + ": " + reason;
        }
        case PrivateFileRead::Read:
            break;
    }
    if (const auto entry = FindNetrcLogin(text, host)) {
        login = entry->login;
        password = entry->password;
    }
    return {};
}
