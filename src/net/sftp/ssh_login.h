// Logging in to an SSH server whose host key has passed. Private to src/net.
#pragma once

#include <string>

struct ssh_session_struct;

// What the run offers. user is the name logged in as; password is the key file's passphrase
// when keyPath is set, else the password; sshFolder holds the default keys.
struct SshLogin {
    std::string user;
    std::string password;
    std::string keyPath;
    std::string sshFolder;
};

// Tries, in this order, until the server accepts one: the key file (when set), the password
// (when set and no key file is: a passphrase is never sent to the server), the ssh agent (when
// SSH_AUTH_SOCK is set), and the default keys id_ed25519, id_ecdsa and id_rsa in sshFolder that
// need no passphrase. A key file that cannot be read fails at once. True once logged in; else
// ERROR_INTERNET_LOGIN_FAILURE with what was tried and the server's last word.
bool LogIn(ssh_session_struct* session, const SshLogin& login);
