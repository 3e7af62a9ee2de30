#include "net/sftp/ssh_login.h"

#include <libssh/libssh.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "net/internet.h"
#include "net/layer_errors.h"
#include "net/sftp/ssh_errors.h"
#include "posix/path.h"

namespace {

constexpr const char* kDefaultKeys[] = {"id_ed25519", "id_ecdsa", "id_rsa"};

// Offers the private key in path: libssh's answer, or nullopt when the file cannot be read as
// a key with that passphrase (missing, not a key, protected by another passphrase).
std::optional<int> OfferKeyFile(ssh_session session, const std::string& path,
                                const char* passphrase) {
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_file(path.c_str(), passphrase, nullptr, nullptr, &key) != SSH_OK) {
        return std::nullopt;
    }
    const int result = ssh_userauth_publickey(session, nullptr, key);
    ssh_key_free(key);
    return result;
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

}  // namespace

bool LogIn(ssh_session_struct* session, const SshLogin& login) {
    std::vector<std::string> tried;
    int result = SSH_AUTH_DENIED;
    // A broken connection ends the tries; a refusal moves on to the next way.
    const auto goOn = [&] { return result == SSH_AUTH_DENIED || result == SSH_AUTH_PARTIAL; };

    if (!login.keyPath.empty()) {
        const char* passphrase = login.password.empty() ? nullptr : login.password.c_str();
        const std::optional<int> offered = OfferKeyFile(session, login.keyPath, passphrase);
        if (!offered) {
            SetLayerError(ERROR_INTERNET_LOGIN_FAILURE,
                          "The key file " + login.keyPath +
                              " cannot be read: it is missing, not a private key, or its "
                              "passphrase (the password argument) is wrong");
            return false;
        }
        result = *offered;
        tried.push_back("the key file");
    } else if (!login.password.empty()) {
        result = ssh_userauth_password(session, nullptr, login.password.c_str());
        tried.push_back("the password");
    }
    const char* agent = std::getenv("SSH_AUTH_SOCK");
    if (goOn() && agent != nullptr && agent[0] != '\0') {
        result = ssh_userauth_agent(session, nullptr);
        tried.push_back("the ssh agent");
    }
    for (const char* name : kDefaultKeys) {
        if (!goOn()) break;
        const std::string path = PathJoin(login.sshFolder, name);
        if (const std::optional<int> offered = OfferKeyFile(session, path, nullptr)) {
            result = *offered;
            tried.push_back(path);
        }
    }
    if (result == SSH_AUTH_SUCCESS) return true;

    const std::string text =
        "The server refused the login of " + login.user +
        (tried.empty() ? ": there was nothing to offer (no /key, no password, no ssh agent, no "
                         "default key)"
                       : " by " + Listed(tried));
    SetSshError(ERROR_INTERNET_LOGIN_FAILURE, text, session);
    return false;
}
