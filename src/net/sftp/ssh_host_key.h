// The server's host key, checked against the known_hosts files after the key exchange and
// before any login is offered. Private to src/net.
//
// Only a key recorded for the host (plain or hashed names, "[host]:port" for another port than
// 22) and revoked nowhere passes (net/sftp/ssh_known_hosts.h). An unknown key is never accepted and
// never written to a file: an unattended upload cannot ask whether to trust it, so the refusal
// says how to add it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/sftp/ssh_known_hosts.h"

struct ssh_session_struct;

// What the refusal names: the host and port as the URL gave them, the key's type
// ("ssh-ed25519") and SHA256 fingerprint ("SHA256:..."), and the known_hosts file as the user
// would write it ("~/.ssh/known_hosts" or the /knownhosts path), which a new key is added to;
// and the file whose line refused the key (a changed or revoked one).
struct HostKeyFacts {
    std::string host;
    uint16_t port = 22;
    std::string keyType;
    std::string fingerprint;
    std::string knownHosts;
    std::string refusedBy;
};

// The refusal's text for any verdict but Known: what is wrong, the key, and what to do about
// it (the command that adds it; for a changed key, after removing the old entry).
std::string HostKeyRefusal(HostKeyVerdict verdict, const HostKeyFacts& facts);

// True when known passes the key the server showed on session. Otherwise false with
// net::ErrorKind::Security and HostKeyRefusal's text. shownFiles are the names of the
// files known read, as the refusal shows them; the first is the one a new key goes to.
bool CheckHostKey(ssh_session_struct* session, const KnownHosts& known,
                  const std::vector<std::string>& shownFiles, HostKeyFacts facts);
