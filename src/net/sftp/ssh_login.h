// Logging in to an SSH server whose host key has passed. Private to src/net.
#pragma once

#include <string>

struct ssh_session_struct;
class SshSteps;

// What the run offers. user is the name logged in as; password is the key file's passphrase
// when keyPath is set, else the password; sshFolder holds the default keys.
struct SshLogin {
    std::string user;
    std::string password;
    std::string keyPath;
    std::string sshFolder;
};

// Asks the server which methods it offers, then tries, in this order, until it accepts one: the
// key file (when set), the password (when set and no key file is: a passphrase is never sent
// to the server) by the password method or, where the server offers only keyboard-interactive,
// as the answer to its password prompt, then the ssh agent (when SSH_AUTH_SOCK is set) and
// the default keys id_ed25519, id_ecdsa and id_rsa in sshFolder that need no passphrase. A
// way the server does not offer is not tried. A key file that cannot be read fails at once.
// Every request is a step of steps (net/sftp/ssh_steps.h). True once logged in; else the last
// error: net::ErrorKind::LoginRefused with what was tried and the server's last word, or with
// the methods the server offers when it offers none that can be used; or the steps' time-out
// or stop.
bool LogIn(ssh_session_struct* session, SshSteps& steps, const SshLogin& login);
