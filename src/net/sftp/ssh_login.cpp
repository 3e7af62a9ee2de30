#include "net/sftp/ssh_login.h"

#include <libssh/libssh.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "net/fault.h"
#include "net/sftp/ssh_errors.h"
#include "net/sftp/ssh_steps.h"
#include "posix/path.h"

namespace {

constexpr const char* kDefaultKeys[] = {"id_ed25519", "id_ecdsa", "id_rsa"};
constexpr const char* kDoing = "logging in";

// Rounds of keyboard-interactive questions taken before giving up on a server that keeps
// sending them.
constexpr int kPromptRounds = 8;

// The methods of ssh_userauth_list with their names in the protocol.
constexpr struct {
    int method;
    const char* name;
} kMethods[] = {
    {SSH_AUTH_METHOD_PUBLICKEY, "publickey"},
    {SSH_AUTH_METHOD_PASSWORD, "password"},
    {SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive"},
    {SSH_AUTH_METHOD_HOSTBASED, "hostbased"},
    {SSH_AUTH_METHOD_GSSAPI_MIC, "gssapi-with-mic"},
};

struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;

// The private key in path, or null when the file cannot be read as a key with that passphrase
// (missing, not a key, protected by another passphrase).
Key ReadKey(const std::string& path, const char* passphrase) {
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_file(path.c_str(), passphrase, nullptr, nullptr, &key) != SSH_OK) {
        return nullptr;
    }
    return Key(key);
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

// A keyboard-interactive prompt that asks for the password ("Password: ").
bool AsksForPassword(std::string prompt) {
    std::transform(prompt.begin(), prompt.end(), prompt.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return prompt.find("password") != std::string::npos;
}

// Answers the server's keyboard-interactive questions with the password: one round whose
// prompts all ask, hidden, for a password; rounds without prompts (messages) are answered with
// nothing. Any other question is not answered: it is put in unanswered and the answer is
// SSH_AUTH_DENIED. nullopt when a step ran out of time or was stopped.
std::optional<int> AnswerPasswordPrompts(ssh_session session, SshSteps& steps,
                                         const std::string& password, std::string& unanswered) {
    bool answered = false;
    for (int round = 0; round < kPromptRounds; ++round) {
        const std::optional<int> result =
            steps.Run([session] { return ssh_userauth_kbdint(session, nullptr, nullptr); },
                      SSH_AUTH_AGAIN, kDoing);
        if (!result || *result != SSH_AUTH_INFO) return result;
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            const char* prompt = ssh_userauth_kbdint_getprompt(session, i, &echo);
            const std::string text = prompt != nullptr ? prompt : "";
            if (echo != 0 || answered || !AsksForPassword(text)) {
                unanswered = text;
                return SSH_AUTH_DENIED;
            }
            if (ssh_userauth_kbdint_setanswer(session, i, password.c_str()) < 0) {
                return SSH_AUTH_ERROR;
            }
        }
        answered = answered || prompts > 0;
    }
    return SSH_AUTH_DENIED;
}

// True when any of the default keys is there to be read.
bool HasDefaultKey(const std::string& sshFolder) {
    return std::any_of(std::begin(kDefaultKeys), std::end(kDefaultKeys), [&](const char* name) {
        return access(PathJoin(sshFolder, name).c_str(), F_OK) == 0;
    });
}

}  // namespace

bool LogIn(ssh_session_struct* session, SshSteps& steps, const SshLogin& login) {
    Key keyFile;
    if (!login.keyPath.empty()) {
        keyFile = ReadKey(login.keyPath, login.password.empty() ? nullptr : login.password.c_str());
        if (keyFile == nullptr) {
            SetLayerError(net::ErrorKind::LoginRefused,
                          "The key file " + login.keyPath +
                              " cannot be read: it is missing, not a private key, or its "
                              "passphrase (the password argument) is wrong");
            return false;
        }
    }
    const bool usesPassword = keyFile == nullptr && !login.password.empty();
    const char* agent = std::getenv("SSH_AUTH_SOCK");
    const bool hasAgent = agent != nullptr && agent[0] != '\0';

    // "none" asks which methods the server offers; a server that wants no login lets us in.
    std::optional<int> result = steps.Run([session] { return ssh_userauth_none(session, nullptr); },
                                          SSH_AUTH_AGAIN, kDoing);
    if (!result) return false;
    const auto offers = [session](int method) {
        return (ssh_userauth_list(session, nullptr) & method) != 0;
    };
    // A broken connection ends the tries; a refusal moves on to the next way.
    const auto goOn = [&] { return *result == SSH_AUTH_DENIED || *result == SSH_AUTH_PARTIAL; };
    std::vector<std::string> tried;
    const auto attempt = [&](std::string how, const std::function<int()>& request) {
        tried.push_back(std::move(how));
        result = steps.Run(request, SSH_AUTH_AGAIN, kDoing);
        return result.has_value();
    };
    std::string unanswered;

    if (goOn() && keyFile != nullptr && offers(SSH_AUTH_METHOD_PUBLICKEY)) {
        if (!attempt("the key file",
                     [&] { return ssh_userauth_publickey(session, nullptr, keyFile.get()); })) {
            return false;
        }
    } else if (goOn() && usesPassword && offers(SSH_AUTH_METHOD_PASSWORD)) {
        if (!attempt("the password", [&] {
                return ssh_userauth_password(session, nullptr, login.password.c_str());
            })) {
            return false;
        }
    } else if (goOn() && usesPassword && offers(SSH_AUTH_METHOD_INTERACTIVE)) {
        tried.push_back("the password (keyboard-interactive)");
        result = AnswerPasswordPrompts(session, steps, login.password, unanswered);
        if (!result) return false;
    }
    if (goOn() && hasAgent && offers(SSH_AUTH_METHOD_PUBLICKEY)) {
        if (!attempt("the ssh agent", [session] { return ssh_userauth_agent(session, nullptr); })) {
            return false;
        }
    }
    for (const char* name : kDefaultKeys) {
        if (!goOn() || !offers(SSH_AUTH_METHOD_PUBLICKEY)) break;
        const std::string path = PathJoin(login.sshFolder, name);
        const Key key = ReadKey(path, nullptr);
        if (key != nullptr &&
            !attempt(path, [&] { return ssh_userauth_publickey(session, nullptr, key.get()); })) {
            return false;
        }
    }
    if (*result == SSH_AUTH_SUCCESS) return true;

    const std::string refused = "The server refused the login of " + login.user;
    if (!unanswered.empty()) {
        SetLayerError(net::ErrorKind::LoginRefused,
                      refused + " by " + Listed(tried) + ": it asked \"" + unanswered +
                          "\", and sendrix answers nothing but a password prompt, once");
        return false;
    }
    if (!tried.empty()) {
        SetSshError(net::ErrorKind::LoginRefused, refused + " by " + Listed(tried), session);
        return false;
    }
    std::vector<std::string> given;
    if (keyFile != nullptr) given.push_back("the key file");
    if (usesPassword) given.push_back("the password");
    if (hasAgent) given.push_back("the ssh agent");
    if (HasDefaultKey(login.sshFolder)) given.push_back("the default keys");
    if (given.empty()) {
        SetLayerError(net::ErrorKind::LoginRefused,
                      refused +
                          ": there was nothing to offer (no /key, no password, no ssh agent, no "
                          "default key)");
        return false;
    }
    std::vector<std::string> offered;
    for (const auto& [method, name] : kMethods) {
        if (offers(method)) offered.push_back(name);
    }
    SetLayerError(net::ErrorKind::LoginRefused,
                  refused + ": the server offers " +
                      (offered.empty() ? "no method" : "only " + Listed(offered)) +
                      ", and none of them can use what sendrix was given (" + Listed(given) + ")");
    return false;
}
