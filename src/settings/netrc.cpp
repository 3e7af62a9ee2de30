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

    // Skips a macro definition: everything up to the next empty line.
    void SkipMacro() {
        const std::size_t end = text_.find("\n\n", at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
    }

  private:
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
    while (const auto token = tokens.Next()) {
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
    unsigned mode = 0;
    switch (ReadPrivateFile(path, text, mode)) {
        case PrivateFileRead::Missing:
            return {};
        case PrivateFileRead::Loose: {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", mode);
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
